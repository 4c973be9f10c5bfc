// One pinned or recent file: opens on click; pin, unpin and remove buttons beside it.

import { FileText, Pin, PinOff, X } from 'lucide-react';
import { useTranslation } from '../../i18n/LanguageProvider';
import { rawTitle, userText } from '../../i18n/userText';
import type { FileEntry } from '../../foundation/recentFiles';

export interface FileActions {
  onOpenFile: (path: string) => void;
  onTogglePin: (path: string) => void;
  onRemove: (path: string) => void;
}

export function FileRow({ entry, pinned, onOpenFile, onTogglePin, onRemove }: { entry: FileEntry; pinned: boolean } & FileActions) {
  const { tr } = useTranslation();
  return tr(
    <li className="recent-entry">
      <button type="button" data-no-translate {...rawTitle(entry.path)} onClick={() => onOpenFile(entry.path)}>
        <FileText className="file-icon" size={20} aria-hidden="true" />
        <span className="file-entry-name">
          {userText(entry.name)}
          {userText(entry.path)}
        </span>
      </button>
      <button
        type="button"
        className="recent-remove"
        title={`${pinned ? 'Unpin' : 'Pin'} ${entry.name}`}
        aria-label={`${pinned ? 'Unpin' : 'Pin'} ${entry.name}`}
        onClick={() => onTogglePin(entry.path)}
      >
        {pinned ? <PinOff size={15} /> : <Pin size={15} />}
      </button>
      {!pinned && (
        <button type="button" className="recent-remove" title={`Remove ${entry.name} from recent files`} aria-label={`Remove ${entry.name} from recent files`} onClick={() => onRemove(entry.path)}>
          <X size={15} />
        </button>
      )}
    </li>,
  );
}

/** A list of file rows, or "No matching files." when it is empty. */
export function FileList({ entries, pinned, actions }: { entries: FileEntry[]; pinned: boolean; actions: FileActions }) {
  const { tr } = useTranslation();
  if (entries.length === 0) return tr(<p className="recent-empty">No matching files.</p>);
  return (
    <ul className="recent-list">
      {entries.map((e) => (
        <FileRow key={e.path} entry={e} pinned={pinned} {...actions} />
      ))}
    </ul>
  );
}
