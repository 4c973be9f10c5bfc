// The Office and HTML conversion screen: one instance per kind (Word, Excel, PowerPoint, HTML). It
// collects files, has the back-end convert them one after the other, optionally keeps a page range
// of each result, shows the results and saves them through the back-end's save commands. The Excel
// screen shows a print preview before saving.

import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from 'react';
import { FilePlus2 } from 'lucide-react';
import { errorText, inShell } from '../../foundation/bridge';
import { onOfficeComponentsReady } from '../../foundation/pageEvents';
import { fileNameOf } from '../../foundation/paths';
import { ToolBackButton } from '../../foundation/ToolBackButton';
import type { ToolScreenApi, ToolScreenProps } from '../../foundation/toolScreen';
import { useTranslation } from '../../i18n/LanguageProvider';
import { INVALID_RANGES } from '../shared/pageRanges';
import { SavedResultLink } from '../shared/SavedResultLink';
import { useFilePicker } from '../shared/useFilePicker';
import { ConversionCard, PendingCard } from './ConversionCard';
import { ConversionPreviewDialog, type DialogSaveResult } from './ConversionPreviewDialog';
import { cancelJob, convertEntry, kindAvailable, pickKindPaths, readKindPath, saveOutputs } from './conversionCommands';
import { collectEntries, FAILED_ALERT, failureText, runConversions, type Candidate, type ConversionEntry, type OutputFile } from './conversionEntries';
import { ConversionSettings } from './ConversionSettings';
import { CONVERTER_KINDS, DEFAULT_EXCEL_SETTINGS, DEFAULT_HTML_SETTINGS, type ConverterKind, type ExcelSettings, type HtmlSettings, type PageMode } from './converterKinds';
import { rangeTextValid } from './rangeText';
import './officeConverter.css';

export const UNAVAILABLE = 'LibreOffice conversion component is unavailable.';

interface Status {
  text: string;
  detail: string;
}

const ERROR_PREFIX = 'Error: ';

/** A piece of a shown message: a text to translate, or a user's text (a file name) shown as it is. */
type MessagePart = string | { raw: string };

function renderParts(parts: readonly MessagePart[]) {
  return parts.map((part, i) =>
    typeof part === 'string' ? (
      // "Error: " and the message translate apart.
      part.startsWith(ERROR_PREFIX) ? (
        <span key={i}>
          <span>{ERROR_PREFIX}</span>
          <span>{part.slice(ERROR_PREFIX.length)}</span>
        </span>
      ) : (
        <span key={i}>{part}</span>
      )
    ) : (
      <span key={i} data-no-translate>
        {part.raw}
      </span>
    ),
  );
}

/** The alert of failures while adding: each as the file name, ": " and its text, joined by " · ". */
function addFailureParts(failures: ReadonlyArray<{ name: string; text: string }>): MessagePart[] {
  return failures.flatMap((f, i) => [...(i > 0 ? [{ raw: ' · ' }] : []), { raw: `${f.name}: ` }, f.text]);
}

function newId(): string {
  return crypto.randomUUID();
}

export interface OfficeConverterScreenProps extends ToolScreenProps {
  kind: ConverterKind;
}

export const OfficeConverterScreen = forwardRef<ToolScreenApi, OfficeConverterScreenProps>(function OfficeConverterScreen(props, ref) {
  const { kind } = props;
  const info = CONVERTER_KINDS[kind];
  const { t, tr } = useTranslation();

  const [entries, setEntriesState] = useState<ConversionEntry[]>([]);
  const entriesRef = useRef(entries);
  const setEntries = (next: ConversionEntry[]) => {
    entriesRef.current = next;
    setEntriesState(next);
  };
  const updateEntry = (id: string, change: Partial<ConversionEntry>) => setEntries(entriesRef.current.map((e) => (e.id === id ? { ...e, ...change } : e)));

  const [pending, setPending] = useState<Array<{ key: number; name: string }>>([]);
  const [excel, setExcel] = useState<ExcelSettings>(DEFAULT_EXCEL_SETTINGS);
  const [html, setHtml] = useState<HtmlSettings>(DEFAULT_HTML_SETTINGS);
  const [available, setAvailable] = useState<boolean | null>(null);
  const [pageMode, setPageMode] = useState<PageMode>('all');
  const [rangeText, setRangeText] = useState('');
  const [working, setWorking] = useState(false);
  const workingRef = useRef(false);
  const [jobId, setJobIdState] = useState<string | null>(null);
  const jobRef = useRef<string | null>(null);
  const setJob = (id: string | null) => {
    jobRef.current = id;
    setJobIdState(id);
  };
  const cancelRef = useRef(false);
  const [alertParts, setAlertParts] = useState<MessagePart[]>([]);
  const setAlert = (text: string | MessagePart[]) => setAlertParts(typeof text === 'string' ? (text === '' ? [] : [text]) : text);
  const [status, setStatus] = useState<Status | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [kept, setKeptState] = useState<OutputFile[] | null>(null);
  const keptRef = useRef(kept);
  const setKept = (next: OutputFile[] | null) => {
    keptRef.current = next;
    setKeptState(next);
  };
  const [previewOpen, setPreviewOpen] = useState(false);

  // ---- availability ------------------------------------------------------------------------
  useEffect(() => {
    if (!props.active) return;
    let live = true;
    const check = () => {
      kindAvailable(kind).then((yes) => {
        if (live) setAvailable(yes);
      });
    };
    check();
    const off = onOfficeComponentsReady(check);
    return () => {
      live = false;
      off();
    };
  }, [props.active, kind]);

  // ---- the working rule --------------------------------------------------------------------
  const startWork = (): boolean => {
    if (workingRef.current || !props.beginWork()) return false;
    workingRef.current = true;
    setWorking(true);
    setAlert('');
    setSavedPath(null);
    return true;
  };
  const stopWork = () => {
    workingRef.current = false;
    setWorking(false);
    setStatus(null);
    props.endWork();
  };

  /** After any change of the list or the settings: converting starts again from the inputs. */
  const reset = () => {
    setPreviewOpen(false);
    setKept(null);
    setAlert('');
    setSavedPath(null);
    setEntries(entriesRef.current.map((e) => ({ id: e.id, name: e.name, path: e.path, bytes: e.bytes, state: 'waiting' })));
  };

  // ---- adding files ------------------------------------------------------------------------
  const addCandidates = async (candidates: Candidate[]) => {
    if (candidates.length === 0 || !startWork()) return;
    try {
      setPending(candidates.map((c, key) => ({ key, name: c.name })));
      const listed = entriesRef.current.flatMap((e) => (e.path === undefined ? [] : [e.path]));
      const outcome = await collectEntries(kind, candidates, listed, newId, (index) => setPending((list) => list.filter((p) => p.key !== index)));
      if (outcome.entries.length > 0) {
        reset();
        setEntries([...entriesRef.current, ...outcome.entries]);
      }
      if (outcome.failures.length > 0) setAlert(addFailureParts(outcome.failures));
    } catch (reason) {
      setAlert(failureText(reason));
    } finally {
      setPending([]);
      stopWork();
    }
  };

  const addPaths = (paths: string[]) =>
    addCandidates(paths.map((path) => ({ name: fileNameOf(path, path), path, read: () => readKindPath(kind, path) })));
  const addFiles = (files: File[]) =>
    addCandidates(files.map((file) => ({ name: file.name, read: async () => new Uint8Array(await file.arrayBuffer()) })));

  const picker = useFilePicker(addFiles, { accept: info.accept });
  const pick = async () => {
    if (workingRef.current || props.busy) return;
    if (!inShell()) {
      picker.open();
      return;
    }
    try {
      const paths = await pickKindPaths(kind);
      if (paths.length > 0) await addPaths(paths);
    } catch (reason) {
      setAlert(errorText(reason));
    }
  };

  const remove = (id: string) => {
    if (workingRef.current) return;
    entriesRef.current = entriesRef.current.filter((e) => e.id !== id);
    reset();
  };

  // ---- converting and saving ---------------------------------------------------------------
  const rangeOk = pageMode === 'all' || rangeTextValid(rangeText);

  /** Saves outputs; answers whether they were saved. A failure is thrown. */
  const saveKept = async (outputs: readonly OutputFile[]): Promise<'saved' | 'cancelled'> => {
    setStatus({ text: 'Choose where to save…', detail: '' });
    const protectedPaths = entriesRef.current.flatMap((e) => (e.path === undefined ? [] : [e.path]));
    const { path, single } = await saveOutputs(outputs, protectedPaths);
    if (path === null) return 'cancelled';
    setSavedPath(path);
    if (single) props.onSaved(path);
    return 'saved';
  };

  const run = async () => {
    if (entriesRef.current.length === 0 || available !== true || !rangeOk || workingRef.current) return;
    if (!startWork()) return;
    cancelRef.current = false;
    try {
      const keptNow = keptRef.current;
      if (keptNow) {
        if (kind === 'excel') setPreviewOpen(true);
        else await saveKept(keptNow);
        return;
      }
      const outcome = await runConversions(entriesRef.current, pageMode === 'range' ? rangeText : null, {
        convert: (entry, id) => convertEntry(kind, entry, id, excel, html),
        newJobId: newId,
        cancelRequested: () => cancelRef.current,
        setJob,
        setStatus: (text, detail = '') => setStatus({ text, detail }),
        update: updateEntry,
      });
      if (outcome.cancelled) return;
      if (outcome.failed.length > 0) setAlert([FAILED_ALERT, { raw: ' ' + outcome.failed.join(', ') }]);
      if (outcome.outputs.length > 0) {
        if (kind === 'excel') {
          setKept(outcome.outputs);
          setPreviewOpen(true);
        } else {
          if (outcome.failed.length === 0) setKept(outcome.outputs);
          await saveKept(outcome.outputs);
        }
      }
    } catch (reason) {
      setAlert(failureText(reason));
    } finally {
      setJob(null);
      stopWork();
    }
  };

  const cancel = () => {
    const id = jobRef.current;
    if (!workingRef.current || id === null) return;
    cancelRef.current = true;
    cancelJob(kind, id).catch((reason) => setAlert(errorText(reason)));
  };

  const saveFromPreview = async (): Promise<DialogSaveResult> => {
    const outputs = keptRef.current;
    if (!outputs || !startWork()) return 'cancelled';
    try {
      const result = await saveKept(outputs);
      if (result === 'saved') setPreviewOpen(false);
      return result;
    } catch (reason) {
      setAlert(failureText(reason));
      return 'failed';
    } finally {
      stopWork();
    }
  };

  // ---- the host's operations ---------------------------------------------------------------
  const latest = useRef({ run, pick, addPaths, addFiles });
  latest.current = { run, pick, addPaths, addFiles };
  useImperativeHandle(
    ref,
    () => ({
      save: () => void latest.current.run(),
      pick: () => void latest.current.pick(),
      paths: (list: string[]) => void latest.current.addPaths(list),
      files: (list: File[]) => void latest.current.addFiles(list),
    }),
    [],
  );

  // ---- rendering ---------------------------------------------------------------------------
  const busy = props.busy || working;
  const changeSettings = (apply: () => void) => {
    if (workingRef.current) return;
    apply();
    reset();
  };
  const doneCount = entries.filter((e) => e.state === 'done').length;
  const mainLabel = kind === 'excel' ? (kept ? 'Preview PDF' : 'Convert & Preview') : 'Convert to PDF';
  const footerAlert: MessagePart[] = alertParts.length > 0 ? alertParts : pageMode === 'range' && !rangeOk ? [INVALID_RANGES] : [];

  return (
    <div className="office-converter" data-kind={kind} data-working={working ? 'true' : undefined}>
      {tr(
        <div className="tool-back-section office-converter-header">
          <ToolBackButton />
          <div className="office-converter-title">
            <h2>{info.title}</h2>
            <p>{info.lead}</p>
          </div>
          <button type="button" className="office-add-files" disabled={busy} onClick={() => void pick()}>
            <FilePlus2 size={16} aria-hidden="true" />
            Add Files
          </button>
        </div>,
      )}
      {picker.input}
      <div className="tool-content office-converter-body">
        <section className="office-converter-list" aria-label={t(info.title)}>
          {entries.length === 0 && pending.length === 0 ? (
            tr(<p className="office-converter-empty">{info.emptyList}</p>)
          ) : (
            <ul className="conversion-cards">
              {entries.map((entry) => (
                <ConversionCard key={entry.id} entry={entry} shown={props.active} busy={busy} onRemove={() => remove(entry.id)} />
              ))}
              {pending.map((p) => (
                <PendingCard key={`pending-${p.key}`} name={p.name} />
              ))}
            </ul>
          )}
        </section>
        <aside className="office-converter-side">
          <ConversionSettings
            kind={kind}
            disabled={busy}
            excel={excel}
            html={html}
            pageMode={pageMode}
            rangeText={rangeText}
            onExcel={(next) => changeSettings(() => setExcel(next))}
            onHtml={(next) => changeSettings(() => setHtml(next))}
            onPageMode={(next) => changeSettings(() => setPageMode(next))}
            onRangeText={(next) => changeSettings(() => setRangeText(next))}
          />
          {tr(
            <section className="office-output-panel">
              <h3>Output</h3>
              <p className="office-output-count">
                <strong data-no-translate>{entries.length}</strong> PDF files
              </p>
              <p>One PDF per document.</p>
              <p>Processed on your computer.</p>
              {available === false && (
                <p className="merge-error office-unavailable" role="alert">
                  {UNAVAILABLE}
                </p>
              )}
            </section>,
          )}
        </aside>
      </div>
      {tr(
        <footer className="merge-footer office-converter-footer">
          <div className="office-footer-text">
            <span className="office-footer-count">
              {working || doneCount > 0 ? (
                <>
                  <span data-no-translate>
                    {doneCount} / {entries.length}
                  </span>{' '}
                  files completed
                </>
              ) : (
                <>
                  <span data-no-translate>{entries.length}</span> files
                </>
              )}
            </span>
            <span>Your original files are preserved.</span>
            {status && (
              <span className="office-status">
                {status.text}
                <span data-no-translate>{status.detail}</span>
              </span>
            )}
            {footerAlert.length > 0 && (
              <span className="merge-error office-alert" role="alert">
                {renderParts(footerAlert)}
              </span>
            )}
            {savedPath && <SavedResultLink path={savedPath} busy={busy} onError={(text) => setAlert(text)} />}
          </div>
          {working ? (
            <button type="button" className="office-main-button" disabled={jobId === null} onClick={cancel}>
              Cancel
            </button>
          ) : (
            <button type="button" className="office-main-button primary" disabled={entries.length === 0 || available !== true || !rangeOk || busy} onClick={() => void run()}>
              {mainLabel}
            </button>
          )}
        </footer>,
      )}
      {previewOpen && kept && <ConversionPreviewDialog outputs={kept} onSave={saveFromPreview} onClose={() => setPreviewOpen(false)} />}
    </div>
  );
});
