// The output folder: where save dialogs start and converted outputs go. Shows the folder and lets
// the user choose another one or go back to the Downloads folder.

import { useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../foundation/bridge';
import { useTranslation } from '../i18n/LanguageProvider';

/** The answer of `output_folder` and `choose_output_folder`. */
export interface OutputFolderInfo {
  path?: string | null;
  customized?: boolean;
}

export function OutputFolderSettings() {
  const { tr } = useTranslation();
  const [info, setInfo] = useState<OutputFolderInfo | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    invoke<OutputFolderInfo>('output_folder').then(
      (answer) => alive.current && setInfo(answer ?? {}),
      (reason) => alive.current && setError(errorText(reason)),
    );
    return () => {
      alive.current = false;
    };
  }, []);

  const choose = async (reset: boolean) => {
    if (busy) return;
    setBusy(true);
    setError('');
    try {
      const answer = await invoke<OutputFolderInfo>('choose_output_folder', { reset });
      if (alive.current) setInfo(answer ?? {});
    } catch (reason) {
      if (alive.current) setError(errorText(reason));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  return (
    <section className="settings-reader output-folder-settings">
      {tr(<h3>Download and Save File</h3>)}
      {info && info.path ? (
        <p className="output-folder-path" data-no-translate translate="no">
          {info.path}
        </p>
      ) : info ? (
        tr(<p className="output-folder-path">Downloads folder is unavailable.</p>)
      ) : null}
      {tr(
        <div className="settings-actions">
          <button type="button" disabled={busy} onClick={() => void choose(false)}>
            Choose folder
          </button>
          <button type="button" disabled={busy || !info?.customized} onClick={() => void choose(true)}>
            Reset folder
          </button>
        </div>,
      )}
      {error && (
        <p className="settings-error" role="alert" data-no-translate>
          {error}
        </p>
      )}
    </section>
  );
}
