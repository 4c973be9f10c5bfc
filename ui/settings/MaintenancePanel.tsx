// The maintenance section: checks for updates and verifies the tool files in one step, repairs the
// office component, downloads, installs, resumes and defers updates. The flows are in
// maintenanceFlow.ts; this screen holds their state, the back-end's progress events and the view.

import { useEffect, useRef, useState } from 'react';
import { LoaderCircle, RefreshCw } from 'lucide-react';
import { invoke, listen } from '../foundation/bridge';
import { emitOfficeComponentsReady } from '../foundation/pageEvents';
import { useTranslation } from '../i18n/LanguageProvider';
import { CHECK_FAILED, COMPONENT_NAME, INSTALL_FAILED, RESUME_FAILED, checkFlow, installStep, officePhaseStatus, resumeFlow, routeStatus, type MaintenanceEnv } from './maintenanceFlow';
import { mappedMessage, updateErrorMessages } from './messages';
import type { MaintenanceProgress, ToolStatus, UpdateStatus } from './updateTypes';

/** At most this many paths are listed under a tool's file details. */
export const DETAIL_LIMIT = 100;

export interface MaintenancePanelProps {
  /** Told whenever maintenance work starts (true) or ends (false). */
  onBusy: (busy: boolean) => void;
  /** The main window's install routine: false when the user kept a document open. */
  onInstallUpdate: () => Promise<boolean>;
}

const numberFormat = new Intl.NumberFormat();
const formatNumber = (n: number) => numberFormat.format(n);

function updateTypeText(status: UpdateStatus): string {
  if (status.updateMode === 'patch') return 'Patch';
  if (status.updateMode === 'fullThenPatch') return 'Full update → Patch';
  return 'Full update';
}

export function MaintenancePanel({ onBusy, onInstallUpdate }: MaintenancePanelProps) {
  const { tr, t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<MaintenanceProgress | null>(null);
  const [status, setStatus] = useState('');
  const [update, setUpdate] = useState<UpdateStatus | null>(null);
  const [tools, setTools] = useState<ToolStatus[] | null>(null);
  const [error, setError] = useState('');
  const [prepared, setPrepared] = useState(false);
  const [notice, setNotice] = useState('');
  const busyRef = useRef(false);
  const resumeAttempted = useRef(false);
  const alive = useRef(true);
  const latest = useRef({ onBusy, onInstallUpdate });
  latest.current = { onBusy, onInstallUpdate };

  // Setters that drop what arrives after the panel has gone.
  const guard =
    <A extends unknown[]>(set: (...args: A) => void) =>
    (...args: A) => {
      if (alive.current) set(...args);
    };

  const env: MaintenanceEnv = {
    invoke: (name, args) => invoke(name, args),
    setStatus: guard(setStatus),
    setProgress: guard(setProgress),
    showUpdate: guard(setUpdate),
    showTools: guard(setTools),
    setPrepared: guard(setPrepared),
    setNotice: guard(setNotice),
    installUpdate: () => latest.current.onInstallUpdate(),
    officeReady: emitOfficeComponentsReady,
  };

  /** Starts a piece of work unless one runs; tested and set in one step. */
  function begin(): boolean {
    if (busyRef.current) return false;
    busyRef.current = true;
    setBusy(true);
    latest.current.onBusy(true);
    setError('');
    setNotice('');
    return true;
  }
  function end(): void {
    busyRef.current = false;
    latest.current.onBusy(false);
    if (!alive.current) return;
    setBusy(false);
    setProgress(null);
  }
  async function run(flow: (env: MaintenanceEnv) => Promise<void>, fallback: string): Promise<void> {
    try {
      await flow(env);
    } catch (reason) {
      if (alive.current) setError(mappedMessage(reason, updateErrorMessages, fallback));
    } finally {
      end();
    }
  }

  useEffect(() => {
    alive.current = true;
    const offs = [
      listen('tool-integrity-progress', (p) => {
        if (p && typeof p.done === 'number' && typeof p.total === 'number') setProgress({ name: String(p.name), done: p.done, total: p.total });
      }),
      listen('office-component-progress', (p) => {
        if (!busyRef.current || !p) return;
        setStatus(officePhaseStatus(p.phase));
        setProgress(typeof p.total === 'number' ? { name: COMPONENT_NAME, done: p.downloaded, total: p.total } : null);
      }),
      listen('app-update-progress', (p) => {
        if (p && typeof p.done === 'number' && typeof p.total === 'number') setProgress({ name: 'Zarvo PDF', done: p.done, total: p.total });
      }),
      listen('app-update-route', (p) => {
        if (!busyRef.current || !p) return;
        setUpdate((u) => (u ? { ...u, updateMode: p.mode } : u));
        setStatus(routeStatus(p.mode));
        setProgress(null);
      }),
    ];
    // An update that was pending at start continues as soon as the panel opens.
    invoke<boolean>('has_pending_app_update').then(
      (pending) => {
        if (pending !== true || !alive.current || resumeAttempted.current || !begin()) return;
        resumeAttempted.current = true;
        void run(resumeFlow, RESUME_FAILED);
      },
      () => {},
    );
    return () => {
      alive.current = false;
      for (const off of offs) off();
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const onMain = () => {
    if (!begin()) return;
    if (prepared) void run(installStep, INSTALL_FAILED);
    else void run(checkFlow, CHECK_FAILED);
  };

  return (
    <section className="maintenance-panel">
      {tr(<h3>Maintenance</h3>)}
      {tr(<p>Update Zarvo PDF and repair missing tools in one step.</p>)}
      <button type="button" className="maintenance-check" disabled={busy} onClick={onMain}>
        {busy ? <LoaderCircle size={16} className="settings-spinner" /> : <RefreshCw size={16} />}
        <span>{t(busy ? status : prepared ? 'Update now' : 'Check for Updates')}</span>
      </button>
      {busy && progress && (
        <div className="maintenance-progress" role="status">
          <span>
            {t(progress.name)}
            {': '}
            <span data-no-translate>
              {formatNumber(progress.done)} / {formatNumber(progress.total)}
            </span>
          </span>
          <progress max={progress.total} value={progress.done} />
        </div>
      )}
      {notice && (
        <p className="settings-success" role="status">
          {t(notice)}
        </p>
      )}
      {error && (
        <p className="settings-error" role="alert">
          {t(error)}
        </p>
      )}
      {update && (
        <div className="maintenance-result">
          <h4 data-no-translate>Zarvo PDF</h4>
          <p data-no-translate>{update.available ? t('Update available: {0}').replace('{0}', update.latestVersion) : t('You are using the latest version.')}</p>
          <p data-no-translate>
            {t('Installed version')}: {update.currentVersion}
          </p>
          {update.available && (
            <p data-no-translate>
              {t('Update type')}: {t(updateTypeText(update))}
              {update.updateMode === 'fullThenPatch' && update.baseVersion ? ` (${update.baseVersion} → ${update.latestVersion})` : ''}
            </p>
          )}
          {update.notes && (
            <p className="maintenance-notes" data-no-translate>
              {update.notes}
            </p>
          )}
        </div>
      )}
      {tools && (
        <div className="maintenance-result">
          <h4>{t('Tool files')}</h4>
          {tools.map((tool) => (
            <ToolResult key={tool.id} tool={tool} />
          ))}
        </div>
      )}
    </section>
  );
}

function ToolResult({ tool }: { tool: ToolStatus }) {
  const { t } = useTranslation();
  const missing = Array.isArray(tool.missing) ? tool.missing : [];
  const damaged = Array.isArray(tool.damaged) ? tool.damaged : [];
  const ready = tool.state === 'ready';
  return (
    <div className="maintenance-tool" data-tool-id={tool.id} data-no-translate>
      <strong>{t(tool.name)}</strong>
      <p>{t(ready ? 'All tool files are verified.' : 'Some tool files are missing or damaged.')}</p>
      <p className="maintenance-counts">
        {t('Files checked')}: {formatNumber(tool.checked)} · {t('Missing')}: {formatNumber(missing.length)} · {t('Damaged')}: {formatNumber(damaged.length)}
      </p>
      {!ready && (
        <details>
          <summary>{t('File details')}</summary>
          <p className="maintenance-path">{tool.folder}</p>
          <ul>
            {[...missing, ...damaged].slice(0, DETAIL_LIMIT).map((path, i) => (
              <li key={i}>{path}</li>
            ))}
          </ul>
        </details>
      )}
    </div>
  );
}
