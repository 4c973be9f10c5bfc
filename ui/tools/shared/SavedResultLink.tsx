// The status line of a saved result: "Saved to:" and a button that shows the result's folder and
// opens it in the file manager.

import { FolderOpen } from 'lucide-react';
import { errorText, invoke } from '../../foundation/bridge';
import { useTranslation } from '../../i18n/LanguageProvider';
import { resultFolderOf } from './resultFolder';

export interface SavedResultLinkProps {
  /** The saved file, or the new folder of a multi-file save. */
  path: string;
  /** The tool is working: the button is disabled. */
  busy: boolean;
  /** A failure of opening the folder, as its text. */
  onError(text: string): void;
}

export function SavedResultLink({ path, busy, onError }: SavedResultLinkProps) {
  const { t } = useTranslation();
  const folder = resultFolderOf(path);
  const open = () => {
    invoke('open_result_folder', { path: folder }).catch((reason) => onError(errorText(reason)));
  };
  return (
    <span className="saved-result-line">
      {t('Saved to:')}{' '}
      <button type="button" className="result-folder-link" title={t('Open result folder')} aria-label={t('Open result folder')} disabled={busy} onClick={open}>
        <FolderOpen size={15} aria-hidden="true" />
        <span data-no-translate>{folder}</span>
      </button>
    </span>
  );
}
