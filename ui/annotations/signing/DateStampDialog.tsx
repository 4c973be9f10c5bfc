// Insert date: a date, its year system and format, and a preview of the stamp text. The stamp is
// then placed like a signature.

import { useState } from 'react';
import { Modal } from '../../foundation/Modal';
import { useTranslation } from '../../i18n/LanguageProvider';
import { formatStampDate, INVALID_DATE, SAMPLE_DATE, STAMP_FORMATS, todayText, type StampFormat, type YearSystem } from './stampDate';

export interface DateStampDialogProps {
  onClose: () => void;
  onUse: (text: string) => void;
}

export function DateStampDialog({ onClose, onUse }: DateStampDialogProps) {
  const { tr, language } = useTranslation();
  const [date, setDate] = useState(() => todayText());
  const [years, setYears] = useState<YearSystem>(language === 'th' ? 'buddhist' : 'gregory');
  const [format, setFormat] = useState<StampFormat>('dd/MM/yyyy');

  let stamp = '';
  let invalid = false;
  try {
    stamp = formatStampDate(date, format, years, language);
  } catch {
    invalid = true;
  }

  return (
    <Modal
      label="Insert date"
      className="date-dialog"
      backdropClassName="date-backdrop"
      onEscape={onClose}
      as="form"
      onSubmit={() => {
        if (!invalid) onUse(stamp);
      }}
      initialFocus="input[type=date]"
    >
      {tr(
        <>
          <h2>Insert date</h2>
          <label>
            Date
            <input type="date" aria-label="Stamp date" required value={date} onChange={(e) => setDate(e.target.value)} />
          </label>
          <label>
            Year system
            <select value={years} onChange={(e) => setYears(e.target.value as YearSystem)}>
              <option value="buddhist">Buddhist Era (B.E.)</option>
              <option value="gregory">Common Era (C.E.)</option>
            </select>
          </label>
          <label>
            Date format
            <select value={format} onChange={(e) => setFormat(e.target.value as StampFormat)} data-no-translate>
              {STAMP_FORMATS.map((f) => (
                <option key={f} value={f}>
                  {formatStampDate(SAMPLE_DATE, f, years, language)}
                </option>
              ))}
            </select>
          </label>
          <div className="date-preview-block">
            <span>Preview</span>
            <div className="date-preview" data-no-translate>
              {stamp}
            </div>
          </div>
          {invalid && (
            <p className="merge-error" role="alert">
              {INVALID_DATE}
            </p>
          )}
          <div className="zarvo-dialog-actions">
            <button type="button" onClick={onClose}>
              Cancel
            </button>
            <button type="submit" className="primary" disabled={invalid}>
              Use date
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}
