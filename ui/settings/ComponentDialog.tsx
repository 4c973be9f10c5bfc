// The office component's setup ("Document conversion tools"): checked once after the page starts,
// installed when missing, with its progress in a dialog that the user may send to the background.

import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { CircleCheck, Download, LoaderCircle, TriangleAlert, X } from 'lucide-react';
import { inShell, invoke, listen } from '../foundation/bridge';
import { emitOfficeComponentsReady } from '../foundation/pageEvents';
import { useTranslation } from '../i18n/LanguageProvider';
import { componentPhaseText, downloadPercent, downloadSizeText } from './componentProgress';
import { componentErrorMessages, mappedMessage } from './messages';
import type { ComponentProgress, ComponentStatus } from './updateTypes';
import './settings.css';

export const COMPONENT_SETUP_FAILED = 'Unable to prepare Office components. Please retry.';

export function ComponentDialog() {
  const { tr } = useTranslation();
  const [shown, setShown] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState<ComponentProgress>({ phase: 'checking', downloaded: 0, total: null });
  const [error, setError] = useState('');
  const running = useRef(false);
  const shownRef = useRef(false);
  const primary = useRef<HTMLButtonElement>(null);
  const show = (value: boolean) => {
    shownRef.current = value;
    setShown(value);
  };

  const run = useCallback(async (explicit: boolean) => {
    if (!inShell() || running.current) return;
    running.current = true;
    setError('');
    try {
      const status = await invoke<ComponentStatus>('office_component_status');
      if (status?.ready) {
        setProgress((p) => ({ ...p, phase: 'ready' }));
        if (explicit) show(true);
        return;
      }
      show(true);
      setInstalling(true);
      setProgress({ phase: 'downloading', downloaded: 0, total: null });
      const installed = await invoke<ComponentStatus>('install_office_component');
      // The answer says whether conversions can run now; without a usable suite nothing is ready.
      if (!installed?.ready) throw 'COMPONENT_INSTALL_FAILED';
      setProgress((p) => ({ ...p, phase: 'ready' }));
      emitOfficeComponentsReady();
    } catch (reason) {
      setError(mappedMessage(reason, componentErrorMessages, COMPONENT_SETUP_FAILED));
      // A dialog shown for this installation stays shown; a background check stays hidden.
      if (explicit) show(true);
    } finally {
      running.current = false;
      setInstalling(false);
    }
  }, []);

  useEffect(() => {
    const off = listen('office-component-progress', (p) => {
      if (p && typeof p.phase === 'string') setProgress({ phase: p.phase, downloaded: Number(p.downloaded) || 0, total: typeof p.total === 'number' ? p.total : null });
    });
    void run(false);
    return off;
  }, [run]);

  useEffect(() => {
    if (shown) primary.current?.focus();
  }, [shown]);

  if (!shown) return null;

  const ready = progress.phase === 'ready';
  const percent = downloadPercent(progress);
  const onKeyDown = (e: KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === 'Escape') show(false);
  };

  return tr(
    <div className="modal-backdrop component-backdrop">
      <div className="modal component-dialog" role="dialog" aria-modal="true" aria-label="Document conversion tools" onKeyDown={onKeyDown}>
        <button type="button" className="icon-btn component-close" aria-label="Close" title="Close" onClick={() => show(false)}>
          <X size={17} />
        </button>
        <div className="component-symbol">{error ? <TriangleAlert size={27} /> : ready ? <CircleCheck size={27} /> : <Download size={27} />}</div>
        <h2>{error ? 'Office tools setup incomplete' : ready ? 'Document conversion tools are ready' : 'Updating document conversion tools'}</h2>
        {!error && <p>{ready ? 'The tools are ready for offline use on this computer.' : 'The tools are being prepared for offline use on this computer.'}</p>}
        <div className="component-progress">
          {error ? (
            <p className="settings-error" role="alert">
              {error}
            </p>
          ) : ready ? (
            <strong>Your workspace is ready</strong>
          ) : (
            <>
              <p className="component-phase">
                <LoaderCircle size={16} className="settings-spinner" />
                <span>{componentPhaseText(progress.phase)}</span>
              </p>
              {progress.phase === 'downloading' && (
                <>
                  {percent === null ? <progress max={100} /> : <progress max={100} value={percent} />}
                  <p className="component-size" data-no-translate>
                    {downloadSizeText(progress)}
                  </p>
                </>
              )}
            </>
          )}
        </div>
        <div className="component-actions">
          {error && (
            <button type="button" disabled={installing} onClick={() => void run(true)}>
              Retry setup
            </button>
          )}
          <button type="button" ref={primary} onClick={() => show(false)}>
            {installing ? 'Continue in background' : 'Back to workspace'}
          </button>
        </div>
      </div>
    </div>,
  );
}
