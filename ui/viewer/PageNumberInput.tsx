// The page number field of the document controls.

import { useState } from 'react';
import { useTranslation } from '../i18n/LanguageProvider';

export interface PageNumberInputProps {
  page: number;
  total: number;
  onGo: (page: number) => void;
}

/** The page a typed text asks for, or null when it names none. */
export function typedPage(text: string, total: number): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  if (!Number.isFinite(n)) return null;
  return Math.max(1, Math.min(total, Math.trunc(n)));
}

export function PageNumberInput({ page, total, onGo }: PageNumberInputProps) {
  const { tr } = useTranslation();
  const [editing, setEditing] = useState<string | null>(null);
  const commit = () => {
    if (editing === null) return;
    const target = typedPage(editing, total);
    setEditing(null);
    if (target !== null) onGo(target);
  };
  return tr(
    <input
      className="page-number"
      type="number"
      name="Page number"
      aria-label="Page number"
      title="Enter page number and press Enter"
      min={1}
      max={total}
      value={editing ?? String(page)}
      onFocus={(e) => {
        setEditing(String(page));
        e.target.select();
      }}
      onChange={(e) => setEditing(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          commit();
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          setEditing(null);
        }
      }}
    />,
  );
}
