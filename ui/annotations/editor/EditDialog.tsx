// The editor's dialog for one mark: the text of a text box or note, or a confirmation that applies
// the current formatting to another kind of mark.

import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from '../../i18n/LanguageProvider';
import type { AnnotationRecord } from '../../document/records/model';

export interface EditDialogProps {
  record: AnnotationRecord;
  onCancel: () => void;
  onApply: (text: string) => void;
}

export function EditDialog({ record, onCancel, onApply }: EditDialogProps) {
  const { tr } = useTranslation();
  const hasText = record.kind === 'text' || record.kind === 'note';
  const [text, setText] = useState(record.text);
  const field = useRef<HTMLTextAreaElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const heading = record.kind === 'text' ? 'Add / Edit Text' : record.kind === 'note' ? 'Add / Edit Note' : 'Edit Annotation';

  useEffect(() => {
    (field.current ?? dialog.current)?.focus();
  }, []);

  const blank = hasText && text.trim() === '';
  return createPortal(
    tr(
    <div
      ref={dialog}
      tabIndex={-1}
      className="annotation-dialog"
      role="dialog"
      aria-label="Edit annotation"
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Escape') {
          e.preventDefault();
          onCancel();
        }
      }}
    >
      <h3>{heading}</h3>
      {hasText && <textarea ref={field} aria-label="Annotation text" value={text} rows={5} onChange={(e) => setText(e.target.value)} data-no-translate />}
      <p className="annotation-dialog-hint">Formatting uses the Home ribbon settings. Select the mark with Hand to move or resize it.</p>
      <div className="zarvo-dialog-actions">
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={blank} onClick={() => onApply(text)}>
          Apply
        </button>
      </div>
    </div>,
    ),
    document.body,
  );
}
