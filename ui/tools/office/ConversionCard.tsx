// One card of the conversion list: the file's name, its state and, once converted, its first page.

import { useState } from 'react';
import { Check, Loader2, X } from 'lucide-react';
import { useTranslation } from '../../i18n/LanguageProvider';
import { userText } from '../../i18n/userText';
import { PagePreview } from '../../viewer/PagePreview';
import { cardErrorText, type ConversionEntry } from './conversionEntries';
import { usePdfDocument } from './usePdfDocument';

function ResultThumbnail({ bytes, shown }: { bytes: Uint8Array; shown: boolean }) {
  // Opened once the screen has been shown, and kept while it is hidden again.
  const [seen, setSeen] = useState(shown);
  if (shown && !seen) setSeen(true);
  const doc = usePdfDocument(bytes, seen);
  if (doc.status !== 'ready') return null;
  return <PagePreview pdf={doc.pdf} className="conversion-thumbnail" maxWidth={150} maxHeight={170} lazy />;
}

export interface ConversionCardProps {
  entry: ConversionEntry;
  shown: boolean;
  busy: boolean;
  onRemove(): void;
}

export function ConversionCard({ entry, shown, busy, onRemove }: ConversionCardProps) {
  const { tr } = useTranslation();
  return tr(
    <li className={`conversion-card conversion-${entry.state}`} data-state={entry.state}>
      <div className="conversion-card-preview">{entry.state === 'done' && entry.result && <ResultThumbnail bytes={entry.result} shown={shown} />}</div>
      <div className="conversion-card-text">
        {userText(entry.name, 'conversion-card-name', entry.name)}
        <span className="conversion-card-state">
          {entry.state === 'waiting' && 'Waiting'}
          {entry.state === 'running' && (
            <>
              <Loader2 size={14} className="converter-loading" aria-hidden="true" />
              Converting…
            </>
          )}
          {entry.state === 'done' && (
            <>
              <Check size={14} aria-hidden="true" />
              Converted
            </>
          )}
          {entry.state === 'error' && 'Failed'}
        </span>
        {entry.state === 'error' && entry.error && <span className="conversion-card-error">{cardErrorText(entry.error)}</span>}
      </div>
      <button type="button" className="conversion-remove" title="Remove file" aria-label="Remove file" disabled={busy} onClick={onRemove}>
        <X size={15} />
      </button>
    </li>,
  );
}

/** The card of a name still being read. */
export function PendingCard({ name }: { name: string }) {
  const { tr } = useTranslation();
  return tr(
    <li className="conversion-card conversion-pending" data-state="pending">
      <div className="conversion-card-preview" />
      <div className="conversion-card-text">
        {userText(name, 'conversion-card-name', name)}
        <span className="conversion-card-state">Waiting</span>
      </div>
    </li>,
  );
}
