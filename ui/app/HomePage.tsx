// The Home page: shown when no document tab is active.

import { FileText, FolderOpen, Pin, PinOff, X } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { rawTitle, userText } from '../i18n/userText';
import type { FileEntry, RecentFiles } from './recentFiles';

export interface HomePageProps {
  files: RecentFiles;
  onOpen: () => void;
  onOpenFile: (path: string) => void;
  onTogglePin: (path: string) => void;
  onRemove: (path: string) => void;
}

function FileRow({ entry, pinned, onOpenFile, onTogglePin, onRemove }: { entry: FileEntry; pinned: boolean } & Omit<HomePageProps, 'files' | 'onOpen'>) {
  const { tr } = useTranslation();
  return tr(
    <li className="recent-entry">
      <button type="button" data-no-translate {...rawTitle(entry.path)} onClick={() => onOpenFile(entry.path)}>
        <FileText className="file-icon" size={20} />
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
        <button
          type="button"
          className="recent-remove"
          title={`Remove ${entry.name} from recent files`}
          aria-label={`Remove ${entry.name} from recent files`}
          onClick={() => onRemove(entry.path)}
        >
          <X size={15} />
        </button>
      )}
    </li>,
  );
}

export function HomePage({ files, onOpen, onOpenFile, onTogglePin, onRemove }: HomePageProps) {
  const { tr } = useTranslation();
  const rowProps = { onOpenFile, onTogglePin, onRemove };
  return tr(
    <main className="home home-design-b">
      <div className="home-workspace">
        <div className="home-top">
          <div className="home-identity">
            <FileText className="zarvo-home-mark" aria-hidden="true" />
            <div className="home-brand-line">
              <h1 data-no-translate>Zarvo PDF</h1>
              <p>Ready for your next document.</p>
            </div>
          </div>
          <button type="button" className="open-primary" onClick={onOpen}>
            <FolderOpen size={18} /> Open PDF
          </button>
        </div>
        <section aria-label="Pinned Files">
          <div className="recent-header">
            <h2>
              {'Pinned Files '}
              <span data-no-translate>({files.pinned.length})</span>
            </h2>
          </div>
          {files.pinned.length === 0 ? (
            <p className="recent-empty">Pin files to keep them here permanently.</p>
          ) : (
            <ul className="recent-list">
              {files.pinned.slice(0, 5).map((e) => (
                <FileRow key={e.path} entry={e} pinned {...rowProps} />
              ))}
            </ul>
          )}
        </section>
        <section aria-label="Recent Files">
          <div className="recent-header">
            <h2>
              {'Recent Files '}
              <span data-no-translate>({files.recent.length})</span>
            </h2>
          </div>
          {files.recent.length === 0 ? (
            <p className="recent-empty">No recently opened PDFs. Open a document to get started.</p>
          ) : (
            <ul className="recent-list">
              {files.recent.slice(0, 7).map((e) => (
                <FileRow key={e.path} entry={e} pinned={false} {...rowProps} />
              ))}
            </ul>
          )}
        </section>
      </div>
    </main>,
  );
}
