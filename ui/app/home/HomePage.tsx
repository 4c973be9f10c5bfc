// The Home page: shown when no document tab is active. Open, the Home tool strip, and the pinned
// and recent files with their search.

import { FolderOpen, Search, X } from 'lucide-react';
import { BrandLogo } from '../../foundation/BrandLogo';
import { useTranslation } from '../../i18n/LanguageProvider';
import { searchFiles, type RecentFiles } from '../../foundation/recentFiles';
import type { ToolId } from '../../catalogue/toolCatalogue';
import { ToolStrip } from '../tool-strip/ToolStrip';
import { FileList, type FileActions } from './FileRow';
import { openFilesDialog, setHomeSearch, useFilesState } from './filesDialogStore';

export const HOME_PINNED_SHOWN = 5;
export const HOME_RECENT_SHOWN = 7;
export const CLEAR_RECENT_QUESTION = 'Clear recent history? Pinned files will be kept.';

export interface HomePageProps extends FileActions {
  files: RecentFiles;
  onOpen: () => void;
  /** Clears the recent list (after the confirmation). */
  onClearRecent?: () => void;
  /** A tool chosen in the Home strip ("packZip" arrives as "zipFile"). */
  onChooseTool?: (id: string) => void;
}

export function HomePage({ files, onOpen, onOpenFile, onTogglePin, onRemove, onClearRecent, onChooseTool }: HomePageProps) {
  const { tr, t } = useTranslation();
  const { homeSearch } = useFilesState();
  const searching = homeSearch.trim() !== '';
  const pinned = searchFiles(files.pinned, homeSearch);
  const recent = searchFiles(files.recent, homeSearch);
  const actions = { onOpenFile, onTogglePin, onRemove };
  const choose = (id: ToolId) => onChooseTool?.(id === 'packZip' ? 'zipFile' : id);

  return (
    <main className="home home-design-b">
      <div className="home-workspace">
        {tr(
          <div className="home-top">
            <div className="home-identity">
              <BrandLogo className="zarvo-home-mark" />
              <div className="home-brand-line">
                <h1 data-no-translate>Zarvo PDF</h1>
                <p>Ready for your next document.</p>
              </div>
            </div>
            <button type="button" className="open-primary" onClick={onOpen}>
              <FolderOpen size={18} aria-hidden="true" /> Open PDF
            </button>
          </div>,
        )}
        {tr(
          <div className="home-tools-heading">
            <h2>Your tools</h2>
            <p>Drag tools to arrange your workspace.</p>
          </div>,
        )}
        <ToolStrip strip="home" onChoose={choose} />
        {tr(
          <div className="home-file-search">
            <Search size={16} aria-hidden="true" />
            <input
              type="search"
              aria-label="Search pinned and recent files"
              placeholder="Search pinned and recent files by name or path"
              value={homeSearch}
              onChange={(e) => setHomeSearch(e.target.value)}
            />
            {homeSearch !== '' && (
              <button type="button" className="recent-remove" title="Clear file search" aria-label="Clear file search" onClick={() => setHomeSearch('')}>
                <X size={15} />
              </button>
            )}
          </div>,
        )}
        <section className="home-pinned" aria-label={t('Pinned Files')}>
          {tr(
            <div className="recent-header">
              <h2>
                {'Pinned Files '}
                <span data-no-translate>({files.pinned.length})</span>
              </h2>
              <button type="button" className="recent-clear" onClick={() => openFilesDialog('pinned')}>
                View All Pinned
              </button>
            </div>,
          )}
          {pinned.length > 0 ? (
            <FileList entries={pinned.slice(0, HOME_PINNED_SHOWN)} pinned actions={actions} />
          ) : (
            tr(<p className="recent-empty">{searching ? 'No matching pinned files.' : 'Pin files to keep them here permanently.'}</p>)
          )}
        </section>
        <section className="home-recent" aria-label={t('Recent Files')}>
          {tr(
            <div className="recent-header">
              <h2>
                {'Recent Files '}
                <span data-no-translate>({files.recent.length})</span>
              </h2>
              <div>
                <button type="button" className="recent-clear" onClick={() => openFilesDialog('recent')}>
                  View All Recent
                </button>
                {files.recent.length > 0 && (
                  <button type="button" className="recent-clear" onClick={() => window.confirm(t(CLEAR_RECENT_QUESTION)) && onClearRecent?.()}>
                    Clear Recent
                  </button>
                )}
              </div>
            </div>,
          )}
          {recent.length > 0 ? (
            <FileList entries={recent.slice(0, HOME_RECENT_SHOWN)} pinned={false} actions={actions} />
          ) : (
            tr(<p className="recent-empty">{searching ? 'No matching recent files.' : 'No recently opened PDFs. Open a document to get started.'}</p>)
          )}
        </section>
        {tr(<p className="home-history-note">{`Showing ${Math.min(HOME_RECENT_SHOWN, recent.length)} recent files · View all to browse history`}</p>)}
      </div>
    </main>
  );
}
