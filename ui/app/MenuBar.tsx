// The menu bar: the File menu, the six ribbon tab buttons and the active document's name.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { ChevronDown } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { rawTitle } from '../i18n/userText';
import { RIBBON_TABS, type RibbonTab } from '../foundation/ribbonTabs';


export interface FileMenuItem {
  id: string;
  label: string;
  hint?: string;
  needsDocument: boolean;
  /** Shown but not offered (its screen comes later). */
  disabled?: boolean;
  dividerBefore?: boolean;
  action: () => void;
}

export interface MenuBarProps {
  hidden: boolean;
  ribbonTab: RibbonTab;
  onRibbonTab: (tab: RibbonTab) => void;
  ribbonDisabled: boolean;
  fileMenuDisabled: boolean;
  hasDocument: boolean;
  items: FileMenuItem[];
  activeName: string;
}

/** Twice the room between the About button's right edge plus 20 px and the bar's centre, floored. */
export function filenameRoom(barLeft: number, barWidth: number, aboutRight: number): number {
  const centre = barLeft + barWidth / 2;
  return Math.max(0, Math.floor(2 * (centre - aboutRight - 20)));
}

function FileMenu({ disabled, hasDocument, items }: { disabled: boolean; hasDocument: boolean; items: FileMenuItem[] }) {
  const { tr } = useTranslation();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const enabledItems = () => Array.from(anchor.current?.querySelectorAll<HTMLButtonElement>('.file-menu-popup button:not(:disabled)') ?? []);

  useEffect(() => {
    if (!open) return;
    enabledItems()[0]?.focus();
    const onPress = (e: PointerEvent) => {
      if (!anchor.current?.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener('pointerdown', onPress, true);
    return () => window.removeEventListener('pointerdown', onPress, true);
  }, [open]);

  useEffect(() => {
    if (disabled) setOpen(false);
  }, [disabled]);

  const onKeyDown = (e: React.KeyboardEvent) => {
    const list = enabledItems();
    const at = list.indexOf(document.activeElement as HTMLButtonElement);
    let next = -1;
    if (e.key === 'ArrowDown') next = (at + 1) % list.length;
    else if (e.key === 'ArrowUp') next = (at - 1 + list.length) % list.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = list.length - 1;
    else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
      button.current?.focus();
      return;
    } else return;
    e.preventDefault();
    list[next]?.focus();
  };

  return tr(
    <div className="file-menu-anchor" ref={anchor}>
      <button
        type="button"
        ref={button}
        className={open ? 'selected' : undefined}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-pressed={open}
        disabled={disabled}
        onClick={() => setOpen((o) => !o)}
      >
        File <ChevronDown size={13} />
      </button>
      {open && (
        <div className="file-menu-popup" role="menu" aria-label="File" onKeyDown={onKeyDown}>
          {items.map((item) => [
            item.dividerBefore ? <div key={`${item.id}-divider`} className="file-menu-divider" role="separator" /> : null,
            <button
              key={item.id}
              type="button"
              role="menuitem"
              data-menu-id={item.id}
              disabled={item.disabled || (item.needsDocument && !hasDocument)}
              onClick={() => {
                setOpen(false);
                item.action();
              }}
            >
              <span>{item.label}</span>
              {item.hint && (
                <span className="key-hint" data-no-translate>
                  {item.hint}
                </span>
              )}
            </button>,
          ])}
        </div>
      )}
    </div>,
  );
}

export function MenuBar({ hidden, ribbonTab, onRibbonTab, ribbonDisabled, fileMenuDisabled, hasDocument, items, activeName }: MenuBarProps) {
  const { tr } = useTranslation();
  const bar = useRef<HTMLElement>(null);

  useLayoutEffect(() => {
    const el = bar.current;
    if (!el) return;
    const update = () => {
      const about = el.querySelector<HTMLElement>('[data-ribbon-tab="About"]');
      if (!about) return;
      const b = el.getBoundingClientRect();
      const room = filenameRoom(b.left, b.width, about.getBoundingClientRect().right);
      el.style.setProperty('--filename-room', `${room}px`);
    };
    update();
    const observer = new ResizeObserver(update);
    observer.observe(el);
    for (const child of Array.from(el.children)) if (!child.classList.contains('menu-active-file')) observer.observe(child);
    return () => observer.disconnect();
  }, [hidden]);

  return tr(
    <nav className="menu-bar" ref={bar} hidden={hidden} aria-label="Application menu">
      <FileMenu disabled={fileMenuDisabled} hasDocument={hasDocument} items={items} />
      {RIBBON_TABS.map((tab) => (
        <button
          key={tab}
          type="button"
          data-ribbon-tab={tab}
          className={tab === ribbonTab ? 'selected' : undefined}
          aria-pressed={tab === ribbonTab}
          disabled={ribbonDisabled}
          onClick={() => onRibbonTab(tab)}
        >
          {tab}
        </button>
      ))}
      {activeName && (
        <span className="menu-active-file" data-no-translate translate="no" {...rawTitle(activeName)}>
          {activeName}
        </span>
      )}
    </nav>,
  );
}
