// The invitation to make Zarvo PDF the default PDF application: a settings section and a ribbon
// group. The status is asked for when shown, when the window gains focus or the page becomes
// visible, and every 5 seconds while the page has the focus.

import { useCallback, useEffect, useRef, useState } from 'react';
import { CircleCheck, FileCheck, LoaderCircle } from 'lucide-react';
import { inShell, invoke } from '../foundation/bridge';
import { useTranslation } from '../i18n/LanguageProvider';
import './settings.css';

const POLL_MS = 5000;

interface DefaultPdfState {
  loaded: boolean;
  isDefault: boolean | null;
  busy: boolean;
  error: string;
  opened: boolean;
}

/** The status query with its triggers, and the action that opens the system's default-apps page. */
export function useDefaultPdfStatus() {
  const [state, setState] = useState<DefaultPdfState>({ loaded: false, isDefault: null, busy: false, error: '', opened: false });
  const querying = useRef(false);
  const busy = useRef(false);
  const alive = useRef(true);
  const update = useCallback((change: Partial<DefaultPdfState>) => {
    if (alive.current) setState((s) => ({ ...s, ...change }));
  }, []);

  const query = useCallback(async () => {
    if (querying.current) return;
    querying.current = true;
    try {
      if (!inShell()) return update({ loaded: true });
      let isDefault: boolean | null = null;
      try {
        const answer = await invoke<{ isDefault?: unknown }>('pdf_default_status');
        isDefault = typeof answer?.isDefault === 'boolean' ? answer.isDefault : null;
      } catch {
        isDefault = null;
      }
      update({ isDefault, loaded: true });
    } finally {
      querying.current = false;
    }
  }, [update]);

  useEffect(() => {
    alive.current = true;
    void query();
    const onFocus = () => void query();
    const onVisible = () => {
      if (document.visibilityState === 'visible') void query();
    };
    const timer = window.setInterval(() => {
      if (document.hasFocus()) void query();
    }, POLL_MS);
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      alive.current = false;
      window.clearInterval(timer);
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [query]);

  const openSettings = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    update({ busy: true, error: '' });
    try {
      await invoke('open_pdf_default_settings');
      update({ opened: true });
    } catch {
      update({ error: 'Unable to open the default apps in the system settings. Please retry.' });
    } finally {
      busy.current = false;
      update({ busy: false });
    }
  }, [update]);

  return { ...state, openSettings };
}

/** The settings form (`ribbon` false) or the Home ribbon's group (`ribbon` true). */
export function DefaultPdfWidget({ ribbon = false }: { ribbon?: boolean }) {
  const { tr, t } = useTranslation();
  const s = useDefaultPdfStatus();
  const isSet = s.isDefault === true;

  if (ribbon) {
    if (!s.loaded || isSet) return null;
    const title = s.error || 'Set as default PDF app';
    return tr(
      <div className="ribbon-group default-pdf-group" role="group" aria-label="Default app">
        <div className="ribbon-group-items">
          <button type="button" className="ribbon-tool" aria-label="Set as default PDF app" title={t(title)} onClick={() => void s.openSettings()}>
            {s.busy ? <LoaderCircle size={24} className="settings-spinner" /> : <FileCheck size={24} />}
            <span>Set default PDF</span>
          </button>
          {s.error && (
            <span className="default-pdf-ribbon-error" role="status">
              {s.error}
            </span>
          )}
        </div>
        <div className="group-name">Default app</div>
      </div>,
    );
  }

  return tr(
    <section className="default-pdf-settings">
      <h3>Default PDF app</h3>
      <p>{isSet ? 'Zarvo PDF is your default PDF app.' : 'Choose Zarvo PDF to open PDF files by default.'}</p>
      {isSet && (
        <p className="settings-success">
          <CircleCheck size={16} />
          <span>Default PDF app is set</span>
        </p>
      )}
      {s.loaded && !isSet && (
        <button type="button" className="settings-action" disabled={s.busy} onClick={() => void s.openSettings()}>
          {s.busy ? <LoaderCircle size={16} className="settings-spinner" /> : <FileCheck size={16} />}
          <span>Set as default PDF app</span>
        </button>
      )}
      {s.opened && !isSet && <p className="settings-status">In the system settings, find .pdf and choose Zarvo PDF.</p>}
      {s.error && !isSet && (
        <p className="settings-error" role="alert">
          {s.error}
        </p>
      )}
    </section>,
  );
}

/** The Home ribbon tab's "Default app" group. */
export function DefaultPdfRibbonGroup() {
  return <DefaultPdfWidget ribbon />;
}
