// The strip of document tabs: Home, one tab per document, the new-tab button and scroll arrows.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { ChevronLeft, ChevronRight, House, Plus, X } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { rawTitle, userText } from '../i18n/userText';
import { hasPendingChanges, type DocumentTab } from '../foundation/documentTypes';

export const TAB_DRAG_TYPE = 'text/x-zarvo-pdf-tab';

export interface TabStripProps {
  tabs: DocumentTab[];
  activeId: string;
  onHome: () => void;
  onActivate: (id: string) => void;
  onClose: (id: string) => void;
  onOpen: () => void;
  onMove: (draggedId: string, targetId: string) => void;
  onContextMenu: (id: string, x: number, y: number) => void;
}

/** The list with the dragged tab moved to the index the target tab had. */
export function moveTab<T extends { id: string }>(list: T[], draggedId: string, targetId: string): T[] {
  const from = list.findIndex((t) => t.id === draggedId);
  const to = list.findIndex((t) => t.id === targetId);
  if (from < 0 || to < 0 || from === to) return list;
  const out = list.slice();
  const [moved] = out.splice(from, 1);
  out.splice(to, 0, moved);
  return out;
}

export function TabStrip({ tabs, activeId, onHome, onActivate, onClose, onOpen, onMove, onContextMenu }: TabStripProps) {
  const { tr } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  const [canLeft, setCanLeft] = useState(false);
  const [canRight, setCanRight] = useState(false);
  const [dragging, setDragging] = useState<string | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);

  const measure = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    setCanLeft(el.scrollLeft > 2);
    setCanRight(el.scrollWidth - el.clientWidth - el.scrollLeft > 2);
  }, []);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [measure]);

  // Keep the active tab in view with a 12 px margin, without animation.
  useLayoutEffect(() => {
    const el = scroller.current;
    const tab = el?.querySelector<HTMLElement>('.tab.active');
    if (el && tab) {
      const left = tab.offsetLeft - el.offsetLeft;
      const right = left + tab.offsetWidth;
      if (left - 12 < el.scrollLeft) el.scrollLeft = Math.max(0, left - 12);
      else if (right + 12 > el.scrollLeft + el.clientWidth) el.scrollLeft = right + 12 - el.clientWidth;
    }
    measure();
  }, [activeId, tabs, measure]);

  const scrollBy = (dx: number) => scroller.current?.scrollBy({ left: dx, behavior: 'smooth' });

  return tr(
    <div className="tabs-shell">
      <button type="button" className="tab-scroll-arrow" title="Scroll tabs left" aria-label="Scroll tabs left" disabled={!canLeft} onClick={() => scrollBy(-300)}>
        <ChevronLeft size={16} />
      </button>
      <div className="tabs" ref={scroller} onScroll={measure} role="tablist" aria-label="Document tabs">
        <button type="button" className={`home-tab${activeId === '' ? ' active' : ''}`} title="Home" aria-label="Home" onClick={onHome}>
          <House size={15} />
        </button>
        {tabs.map((tab) => (
          <div
            key={tab.id}
            className={`tab${tab.id === activeId ? ' active' : ''}${dragging === tab.id ? ' dragging' : ''}${dropTarget === tab.id ? ' drop-target' : ''}`}
            data-tab-id={tab.id}
            draggable
            onDragStart={(e) => {
              e.dataTransfer.setData(TAB_DRAG_TYPE, tab.id);
              e.dataTransfer.effectAllowed = 'move';
              setDragging(tab.id);
            }}
            onDragEnd={() => {
              setDragging(null);
              setDropTarget(null);
            }}
            onDragOver={(e) => {
              if (!e.dataTransfer.types.includes(TAB_DRAG_TYPE)) return;
              e.preventDefault();
              e.dataTransfer.dropEffect = 'move';
              setDropTarget(tab.id);
            }}
            onDragLeave={() => setDropTarget((t) => (t === tab.id ? null : t))}
            onDrop={(e) => {
              const dragged = e.dataTransfer.getData(TAB_DRAG_TYPE);
              if (!dragged) return;
              e.preventDefault();
              setDropTarget(null);
              onMove(dragged, tab.id);
            }}
            onContextMenu={(e) => {
              e.preventDefault();
              onContextMenu(tab.id, e.clientX, e.clientY);
            }}
          >
            <button
              type="button"
              className="tab-name"
              role="tab"
              aria-selected={tab.id === activeId}
              data-no-translate
              {...rawTitle(tab.name)}
              onClick={() => onActivate(tab.id)}
            >
              {hasPendingChanges(tab) && (
                <span className="tab-modified" aria-hidden="true">
                  ●{' '}
                </span>
              )}
              {userText(tab.name)}
            </button>
            <button type="button" className="close-tab" title="Close tab" aria-label="Close tab" onClick={() => onClose(tab.id)}>
              <X size={13} />
            </button>
          </div>
        ))}
      </div>
      <button type="button" className="new-tab" title="Open another PDF" aria-label="Open another PDF" onClick={onOpen}>
        <Plus size={15} />
      </button>
      <button type="button" className="tab-scroll-arrow" title="Scroll tabs right" aria-label="Scroll tabs right" disabled={!canRight} onClick={() => scrollBy(300)}>
        <ChevronRight size={16} />
      </button>
    </div>,
  );
}

export interface TabMenuProps {
  x: number;
  y: number;
  hasPath: boolean;
  pinned: boolean;
  onTogglePin: () => void;
  onCloseOthers: () => void;
  onCloseRight: () => void;
  onDismiss: () => void;
}

export function TabContextMenu({ x, y, hasPath, pinned, onTogglePin, onCloseOthers, onCloseRight, onDismiss }: TabMenuProps) {
  const { tr } = useTranslation();
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) onDismiss();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onDismiss();
    };
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [onDismiss]);
  const act = (fn: () => void) => () => {
    onDismiss();
    fn();
  };
  return tr(
    <div className="zarvo-tab-context" role="menu" ref={ref} style={{ left: x, top: y }}>
      {hasPath ? (
        <button type="button" role="menuitem" onClick={act(onTogglePin)}>
          {pinned ? 'Unpin from Recent' : 'Pin to Recent'}
        </button>
      ) : (
        <button type="button" role="menuitem" disabled title="This tab has no saved file path">
          Pin to Recent (unavailable)
        </button>
      )}
      <button type="button" role="menuitem" onClick={act(onCloseOthers)}>
        Close Other Tabs
      </button>
      <button type="button" role="menuitem" onClick={act(onCloseRight)}>
        Close Tabs to the Right
      </button>
    </div>,
  );
}
