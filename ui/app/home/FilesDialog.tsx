// "All Pinned Files" and "All Recent Files": every matching entry of one list, with its own search.

import { Modal } from '../../foundation/Modal';
import { useTranslation } from '../../i18n/LanguageProvider';
import { searchFiles, type RecentFiles } from '../../foundation/recentFiles';
import { FileList, type FileActions } from './FileRow';
import { closeFilesDialog, setDialogSearch, useFilesState } from './filesDialogStore';

export interface FilesDialogHostProps extends FileActions {
  files: RecentFiles;
}

/** Mounted once by the main window; shows the dialog while the store says so. */
export function FilesDialogHost({ files, onOpenFile, onTogglePin, onRemove }: FilesDialogHostProps) {
  const { tr } = useTranslation();
  const { dialog, dialogSearch } = useFilesState();
  if (!dialog) return null;
  const pinned = dialog === 'pinned';
  const title = pinned ? 'All Pinned Files' : 'All Recent Files';
  const entries = searchFiles(pinned ? files.pinned : files.recent, dialogSearch);
  const actions: FileActions = {
    onOpenFile: (path) => {
      closeFilesDialog();
      onOpenFile(path);
    },
    onTogglePin,
    onRemove,
  };
  return (
    <Modal label={title} className="files-dialog" onEscape={closeFilesDialog} onBackdropClick={closeFilesDialog} initialFocus="input.files-dialog-search">
      {tr(
        <>
          <h2>{title}</h2>
          <p>{pinned ? 'Pinned files stay until you unpin them.' : 'Up to 100 most recent non-pinned files.'}</p>
          <input
            className="files-dialog-search"
            type="search"
            aria-label="Search file list"
            placeholder="Search by file name or path"
            value={dialogSearch}
            onChange={(e) => setDialogSearch(e.target.value)}
          />
          <div className="files-dialog-scroll">
            <FileList entries={entries} pinned={pinned} actions={actions} />
          </div>
          <div className="zarvo-dialog-actions">
            <button type="button" className="cancel" onClick={closeFilesDialog}>
              Close
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}
