// The tools host's "Converter" button and its menu of conversions to and from PDF. The menu closes
// on a choice, on Escape and on a pointer press outside it.

import { useEffect, useRef } from 'react';
import { ChevronDown, Repeat } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import type { ToolEntry } from '../foundation/toolEntry';

export interface ConverterMenuProps {
  tools: readonly ToolEntry[];
  /** Id of the active tool. */
  current: string;
  open: boolean;
  busy: boolean;
  onOpen(open: boolean): void;
  onChoose(id: string): void;
}

/** A tool whose name contains " to " is a converter: the "Converter" button shows it as selected. */
export function isConverterName(label: string): boolean {
  return label.includes(' to ');
}

export function ConverterMenu({ tools, current, open, busy, onOpen, onChoose }: ConverterMenuProps) {
  const { tr } = useTranslation();
  const anchor = useRef<HTMLDivElement>(null);
  const currentLabel = tools.find((tool) => tool.id === current)?.label ?? '';

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onOpen(false);
    };
    const onPress = (e: PointerEvent) => {
      if (!anchor.current?.contains(e.target as Node)) onOpen(false);
    };
    window.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onPress, true);
    return () => {
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onPress, true);
    };
  }, [open, onOpen]);

  const group = (caption: string, kind: 'to' | 'from') => (
    <div key={kind} className="converter-group" role="group" aria-label={caption}>
      <div className="converter-group-title">{caption}</div>
      {tools
        .filter((tool) => tool.converter === kind)
        .map((tool) => (
          <button key={tool.id} type="button" role="menuitem" className={tool.id === current ? 'selected' : undefined} disabled={busy} onClick={() => onChoose(tool.id)}>
            <tool.icon size={16} aria-hidden="true" />
            {tool.label}
          </button>
        ))}
    </div>
  );

  return tr(
    <div className="converter-anchor" ref={anchor}>
      <button
        type="button"
        className={isConverterName(currentLabel) ? 'converter-button selected' : 'converter-button'}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={busy}
        onClick={() => onOpen(!open)}
      >
        <Repeat size={16} aria-hidden="true" />
        Converter
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open && (
        <div className="converter-menu" role="menu" aria-label="Converter">
          {group('Convert to PDF', 'to')}
          {group('Convert from PDF', 'from')}
        </div>
      )}
    </div>,
  );
}
