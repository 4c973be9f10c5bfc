// The building blocks of the ribbon: groups, tool buttons with an icon over their label, and small
// icon buttons.

import { createContext, useContext, type ReactNode } from 'react';
import { useTranslation } from '../i18n/LanguageProvider';
import { toolAliases } from '../i18n/translate';

/** Labels of ribbon tools that work without an open document. */
export const NO_DOCUMENT_LABELS = ['Open', 'Recent Files', 'Pinned Files', 'History', 'Contact', 'Mail Config'];

/** Ribbon tool labels that name an editor tool, by tool id: the tool's alias. */
export const EDITOR_TOOL_LABELS: Record<string, string> = Object.fromEntries(
  ['hand', 'select', 'text', 'highlight', 'note', 'shape', 'blur'].map((tool) => [tool, toolAliases[tool]]),
);

export interface RibbonToolContext {
  hasDocument: boolean;
  editorTool: string;
}
export const RibbonToolContext = createContext<RibbonToolContext>({ hasDocument: false, editorTool: 'hand' });

export function Group({ name, label, children, className }: { name: ReactNode; label?: string; children: ReactNode; className?: string }) {
  const { tr, t } = useTranslation();
  return (
    <div className={`ribbon-group${className ? ' ' + className : ''}`} role="group" aria-label={label ? t(label) : typeof name === 'string' ? t(name) : undefined}>
      {tr(<div className="ribbon-group-items">{children}</div>)}
      {tr(<div className="group-name">{name}</div>)}
    </div>
  );
}

export interface ToolProps {
  label: string;
  icon: ReactNode;
  onClick: () => void;
  disabled?: boolean;
  /** Shown selected besides when the label names the current editor tool. */
  selected?: boolean;
  className?: string;
}

/** A ribbon tool: disabled by its own condition, or without a document unless it works without one. */
export function Tool({ label, icon, onClick, disabled = false, selected = false, className }: ToolProps) {
  const { tr } = useTranslation();
  const { hasDocument, editorTool } = useContext(RibbonToolContext);
  const off = disabled || (!hasDocument && !NO_DOCUMENT_LABELS.includes(label));
  const chosen = selected || EDITOR_TOOL_LABELS[editorTool] === label;
  return tr(
    <button type="button" className={`ribbon-tool${chosen ? ' selected' : ''}${className ? ' ' + className : ''}`} title={label} disabled={off} onClick={onClick}>
      {icon}
      <span>{label}</span>
    </button>,
  );
}

const PRESSABLE = ['Bold', 'Italic', 'Underline'];

/** A small icon button: its title is its tooltip and accessible name. */
export function IconButton({ title, icon, onClick, disabled = false, selected = false }: { title: string; icon: ReactNode; onClick: () => void; disabled?: boolean; selected?: boolean }) {
  const { tr } = useTranslation();
  const pressable = PRESSABLE.includes(title) || title.startsWith('Align ');
  return tr(
    <button type="button" className={`icon-btn${selected ? ' selected' : ''}`} title={title} aria-label={title} aria-pressed={pressable ? selected : undefined} disabled={disabled} onClick={onClick}>
      {icon}
    </button>,
  );
}
