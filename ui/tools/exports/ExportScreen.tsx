// The export screen in its five kinds: PDF to Word, Excel, PowerPoint and PDF/A, and Lock PDF. It
// takes a list of PDFs with a page selection each, makes one output per file, and saves them.

import { forwardRef, useEffect, useMemo, useRef, useState } from 'react';
import { Eye, EyeOff, FilePlus2, X } from 'lucide-react';
import { errorText, invoke, toBytes } from '../../foundation/bridge';
import type { KeptProtection } from '../../foundation/documentTypes';
import { isPdfName } from '../../foundation/paths';
import type { ToolScreen, ToolScreenApi, ToolScreenProps } from '../../foundation/toolScreen';
import { useTranslation } from '../../i18n/LanguageProvider';
import { userText } from '../../i18n/userText';
import { encryptPdf } from '../../annotations/encryptPdf';
import { isProtected, keptFrom } from '../../annotations/keptProtection';
import { openPdfWithRecovery, openToolDocument } from '../../document/loading';
import { PagePreview } from '../../viewer/PagePreview';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { isCancelled, throwIfCancelled } from '../shared/cancellation';
import { uniqueOutputName, withoutPdfExtension } from '../shared/outputNames';
import { parsePageRanges } from '../shared/pageRanges';
import { SavedResultLink } from '../shared/SavedResultLink';
import { choosePdfs, readPdfInput } from '../shared/toolInputs';
import { fileCandidates, holdsSource, isListedPath, pathCandidates, replacedItems, sourceCandidate, type Candidate } from '../shared/sourceItems';
import { ConverterFooter, ConverterHeader } from '../shared/ConverterFrame';
import { useFilePicker } from '../shared/useFilePicker';
import { useToolScreenHandle } from '../shared/useToolScreenHandle';
import { useSourceJoin } from '../shared/useSourceJoin';
import { useWorkGuard } from '../shared/useWorkGuard';
import { exportPdfToOffice } from './exportPdfToOffice';
import { defaultExportOptions, type ExportOptions } from './exportTypes';
import { validateLockPassword } from './lockPassword';
import { checkPdfaResult, preparePdfaSource } from './pdfaSource';
import { ExcelPreview } from './ExcelPreview';
import './exports.css';

export type ExportKind = 'word' | 'excel' | 'powerpoint' | 'pdfa' | 'lock';

interface KindSpec {
  title: string;
  subtitle: string;
  extension: string;
  folder: string;
  running: string;
  done: string;
  button: string;
}

export const EXPORT_KINDS: Record<ExportKind, KindSpec> = {
  word: { title: 'PDF to Word', subtitle: 'Convert PDF pages to a new document.', extension: '.docx', folder: 'Converted Files', running: 'Converting…', done: 'Converted', button: 'Convert' },
  excel: { title: 'PDF to Excel', subtitle: 'Extract PDF text and tables into editable cells.', extension: '.xlsx', folder: 'Converted Files', running: 'Converting…', done: 'Converted', button: 'Convert' },
  powerpoint: { title: 'PDF to PowerPoint', subtitle: 'Convert PDF pages to a new document.', extension: '.pptx', folder: 'Converted Files', running: 'Converting…', done: 'Converted', button: 'Convert' },
  pdfa: { title: 'PDF to PDF/A', subtitle: 'Create and validate an archival PDF/A-2b.', extension: '-pdfa.pdf', folder: 'Converted Files', running: 'Converting…', done: 'Validated PDF/A-2b', button: 'Convert' },
  lock: { title: 'Lock PDF', subtitle: 'Require a password to open your PDFs.', extension: '-locked.pdf', folder: 'Locked PDFs', running: 'Locking…', done: 'Locked', button: 'Lock PDF' },
};

export const PDFA_UNAVAILABLE = 'PDF/A conversion and validation components are unavailable.';
/** A protected document's PDF/A would have to leave it unprotected: it is refused with this text. */
export const PDFA_NOT_PROTECTABLE = 'PDF/A cannot be encrypted. Use a regular PDF.';

type ItemState = 'ready' | 'running' | 'done' | 'error';

export interface ExportItem extends KeptProtection {
  id: string;
  name: string;
  path?: string;
  bytes: Uint8Array;
  pdf: PDFDocumentProxy;
  pages: string;
  state: ItemState;
  error: string;
  sourceId?: string;
  sourceBytes?: Uint8Array;
  sourceRotation?: number;
}

interface Output {
  name: string;
  bytes: Uint8Array;
}

function allPages(count: number): string {
  return Array.from({ length: count }, (_, i) => i + 1).join(',');
}

function withoutErrorPrefix(text: string): string {
  return text.replace(/^Error: /, '');
}

function failureText(error: unknown): string {
  return withoutErrorPrefix(error instanceof Error ? error.message : errorText(error));
}

function destroyLater(pdf: PDFDocumentProxy): void {
  pdf.destroy().catch(() => {});
}

/** The validation message of the screen: the lock password's, or the page text's of the last item whose text fails. */
export function validationMessage(kind: ExportKind, items: readonly Pick<ExportItem, 'pages' | 'pdf'>[], password: string, confirmation: string): string {
  if (kind === 'lock') return validateLockPassword(password, confirmation);
  let message = '';
  for (const item of items) {
    if (item.pages.trim() === '') continue;
    try {
      parsePageRanges(item.pages, item.pdf.numPages);
    } catch (error) {
      message = 'Error: ' + failureText(error);
    }
  }
  return message;
}

export interface ExportScreenProps extends ToolScreenProps {
  kind: ExportKind;
}

export const ExportScreen = forwardRef<ToolScreenApi, ExportScreenProps>(function ExportScreen(props, ref) {
  const { kind } = props;
  const spec = EXPORT_KINDS[kind];
  const { t, tr } = useTranslation();

  const [items, setItemsState] = useState<ExportItem[]>([]);
  const itemsRef = useRef<ExportItem[]>([]);
  const setItems = (next: ExportItem[]) => {
    itemsRef.current = next;
    setItemsState(next);
  };
  const [selectedId, setSelectedId] = useState('');
  const [waiting, setWaiting] = useState<{ key: string; name: string }[]>([]);
  const [options, setOptions] = useState<ExportOptions>(() => defaultExportOptions(kind));
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const [savedPath, setSavedPath] = useState('');
  const [available, setAvailable] = useState(kind !== 'pdfa');
  const [cancellable, setCancellable] = useState(false);
  const kept = useRef<Output[] | null>(null);
  const controller = useRef<AbortController | null>(null);
  const pdfaJob = useRef<string | null>(null);

  const propsRef = useRef(props);
  propsRef.current = props;

  // ---- working --------------------------------------------------------------------------------
  const { working, workingRef, begin, end } = useWorkGuard(propsRef, () => setStatus(''));

  // Any change of files or settings drops the kept outputs and returns the items to "ready".
  const resetRun = (list: ExportItem[] = itemsRef.current): ExportItem[] => {
    kept.current = null;
    setSavedPath('');
    return list.map((item) => (item.state === 'ready' && !item.error ? item : { ...item, state: 'ready', error: '' }));
  };

  // ---- adding files ---------------------------------------------------------------------------
  const addCandidates = async (candidates: Candidate[], replaceSourceId?: string) => {
    if (!begin()) return;
    setError('');
    const failures: string[] = [];
    const added: ExportItem[] = [];
    const batchPaths: string[] = [];
    const keys = candidates.map((c, i) => ({ key: `${Date.now()}-${i}`, name: c.name }));
    setWaiting(keys);
    try {
      for (let i = 0; i < candidates.length; i++) {
        const candidate = candidates[i];
        try {
          if (!isPdfName(candidate.name)) throw new Error('Choose PDF files.');
          const path = candidate.path;
          if (path && !replaceSourceId && isListedPath(itemsRef.current, batchPaths, path)) continue;
          const read = await candidate.read();
          const opened = await openToolDocument(read.bytes);
          added.push({
            id: crypto.randomUUID(),
            name: candidate.name,
            path,
            bytes: opened.bytes,
            pdf: opened.pdf,
            pages: allPages(opened.pdf.numPages),
            state: 'ready',
            error: '',
            sourceId: read.sourceId,
            sourceBytes: read.sourceBytes,
            sourceRotation: read.sourceRotation,
            ...keptFrom(read.kept, opened),
          });
        } catch (reason) {
          failures.push(`${candidate.name}: ${t(failureText(reason))}`);
        } finally {
          setWaiting((list) => list.filter((w) => w.key !== keys[i].key));
        }
      }
      if (added.length > 0) {
        let list = itemsRef.current;
        if (replaceSourceId) {
          const gone = replacedItems(list, replaceSourceId, added[0]);
          gone.forEach((item) => destroyLater(item.pdf));
          list = list.filter((item) => !gone.includes(item));
        }
        setItems([...resetRun(list), ...added]);
        setSelectedId(added[0].id);
      }
      setError(failures.join(' · '));
    } finally {
      setWaiting([]);
      end();
    }
  };

  const addPaths = (paths: string[]) => {
    void addCandidates(pathCandidates(paths, propsRef.current.source, 'document.pdf', async (path) => (await readPdfInput(path)).bytes));
  };

  const addFiles = (files: File[]) => {
    void addCandidates(fileCandidates(files));
  };
  const picker = useFilePicker(addFiles);

  const pick = async () => {
    if (workingRef.current || propsRef.current.busy) return;
    await choosePdfs(
      picker,
      (paths) => paths.length > 0 && addPaths(paths),
      (reason) => setError(errorText(reason)),
    );
  };

  // The current document joins the list when the screen becomes active with a new open token.
  useSourceJoin(
    props,
    workingRef,
    true,
    (source) => holdsSource(itemsRef.current, source),
    (source) => void addCandidates([sourceCandidate(source)], source.id),
  );

  // ---- availability of PDF/A ------------------------------------------------------------------
  useEffect(() => {
    if (kind !== 'pdfa' || !props.active) return;
    let live = true;
    setAvailable(false);
    invoke<unknown>('pdfa_available')
      .then((answer) => live && setAvailable(answer === true))
      .catch(() => live && setAvailable(false));
    return () => {
      live = false;
    };
  }, [kind, props.active]);

  // Leaving the lock screen forgets the password.
  useEffect(() => {
    if (kind !== 'lock' || props.active) return;
    setPassword('');
    setConfirmation('');
    setShowPassword(false);
    kept.current = null;
  }, [kind, props.active]);

  // Documents go shortly after the screen does; a running export is stopped.
  useEffect(
    () => () => {
      controller.current?.abort();
      const list = itemsRef.current;
      setTimeout(() => list.forEach((item) => destroyLater(item.pdf)), 0);
    },
    [],
  );

  // ---- running ----------------------------------------------------------------------------------
  const saveOutputs = async (outputs: Output[]) => {
    setStatus(t('Choose where to save…'));
    const protectedPaths = itemsRef.current.flatMap((item) => (item.path ? [item.path] : []));
    let path: unknown;
    if (outputs.length === 1) {
      const command = kind === 'pdfa' || kind === 'lock' ? 'save_pdf_as' : 'save_export_as';
      path = await invoke(command, { suggestedName: outputs[0].name, bytes: outputs[0].bytes, protectedPaths });
    } else {
      path = await invoke('save_converter_outputs', { files: outputs.map((o) => ({ name: o.name, bytes: o.bytes })), folderName: spec.folder });
    }
    if (typeof path === 'string' && path) {
      setSavedPath(path);
      if (kind === 'pdfa' && outputs.length === 1) propsRef.current.onSaved(path);
    }
  };

  const updateItem = (id: string, change: Partial<ExportItem>) => {
    setItems(itemsRef.current.map((item) => (item.id === id ? { ...item, ...change } : item)));
  };

  const convertPdfa = async (item: ExportItem, pages: number[], position: string, signal: AbortSignal): Promise<Uint8Array> => {
    // A PDF/A file cannot be encrypted, so a protected document is not turned into one.
    if (isProtected(item)) throw new Error(PDFA_NOT_PROTECTABLE);
    const jobId = crypto.randomUUID();
    pdfaJob.current = jobId;
    try {
      setStatus(`${t('Converting and validating PDF/A…')} ${position}`);
      const expected = await Promise.all(
        pages.map(async (n) => {
          const viewport = (await item.pdf.getPage(n)).getViewport({ scale: 1 });
          return { width: viewport.width, height: viewport.height };
        }),
      );
      const drawn = await preparePdfaSource.drawAnnotationAppearances(item.bytes);
      throwIfCancelled(signal);
      const opened = await openPdfWithRecovery(drawn);
      let source: Uint8Array;
      try {
        source = await preparePdfaSource.imageOnlyPdf(opened.pdf, pages, signal, (k) => setStatus(`${t('Preparing archival pages…')} ${k} / ${pages.length}`));
      } finally {
        destroyLater(opened.pdf);
      }
      let answer: unknown;
      try {
        answer = await invoke('convert_pdfa', { jobId, bytes: source });
      } catch (reason) {
        throwIfCancelled(signal);
        throw new Error(errorText(reason));
      }
      throwIfCancelled(signal);
      const result = toBytes(answer);
      await checkPdfaResult(result, expected);
      return result;
    } finally {
      pdfaJob.current = null;
    }
  };

  const run = async () => {
    if (!begin()) return;
    setError('');
    setSavedPath('');
    const abort = new AbortController();
    controller.current = abort;
    setCancellable(true);
    const signal = abort.signal;
    try {
      if (kept.current) {
        await saveOutputs(kept.current);
        return;
      }
      const list = itemsRef.current.filter((item) => item.pages.trim() !== '');
      setItems(itemsRef.current.map((item) => ({ ...item, state: 'ready', error: '' })));
      const outputs: Output[] = [];
      const failed: string[] = [];
      const used = new Set<string>();
      let cancelled = false;
      for (let index = 0; index < list.length; index++) {
        if (signal.aborted) {
          cancelled = true;
          break;
        }
        const item = list[index];
        const position = `${index + 1} / ${list.length}`;
        updateItem(item.id, { state: 'running', error: '' });
        try {
          const pages = parsePageRanges(item.pages, item.pdf.numPages);
          let bytes: Uint8Array;
          if (kind === 'lock') {
            setStatus(`${t(spec.running)} ${position}`);
            bytes = await encryptPdf(item.bytes, password, signal);
          } else if (kind === 'pdfa') {
            bytes = await convertPdfa(item, pages, position, signal);
          } else {
            setStatus(`${t('Converting…')} ${position} · 0 / ${pages.length}`);
            bytes = await exportPdfToOffice(item.pdf, item.bytes, pages, kind, options, signal, (done) =>
              setStatus(`${t('Converting…')} ${position} · ${done} / ${pages.length}`),
            );
          }
          outputs.push({ name: uniqueOutputName(withoutPdfExtension(item.name) + spec.extension, used), bytes });
          updateItem(item.id, { state: 'done' });
        } catch (reason) {
          if (isCancelled(reason) || signal.aborted) {
            updateItem(item.id, { state: 'ready', error: '' });
            cancelled = true;
            break;
          }
          updateItem(item.id, { state: 'error', error: failureText(reason) });
          failed.push(item.name);
        }
      }
      if (cancelled) return;
      if (failed.length > 0) setError(`${t('Could not convert these files:')} ${failed.join(', ')}`);
      if (outputs.length > 0) {
        if (failed.length === 0) kept.current = outputs;
        await saveOutputs(outputs);
      }
    } catch (reason) {
      if (!signal.aborted) setError(t(errorText(reason instanceof Error ? reason.message : reason)));
    } finally {
      controller.current = null;
      setCancellable(false);
      end();
    }
  };

  const cancel = () => {
    controller.current?.abort();
    const job = pdfaJob.current;
    if (job) invoke('cancel_office_conversion', { jobId: job }).catch(() => {});
  };

  const validation = useMemo(() => validationMessage(kind, items, password, confirmation), [kind, items, password, confirmation]);
  const canRun = available && items.length > 0 && validation === '' && items.some((item) => item.pages.trim() !== '') && !props.busy;

  useToolScreenHandle(ref, {
    save: () => {
      if (canRun) void run();
    },
    pick: () => void pick(),
    paths: addPaths,
    files: addFiles,
  });

  // ---- changes ------------------------------------------------------------------------------
  const changeOptions = (next: Partial<ExportOptions>) => {
    setOptions((o) => ({ ...o, ...next }));
    setItems(resetRun());
  };
  const changePages = (id: string, pages: string) => {
    setItems(resetRun().map((item) => (item.id === id ? { ...item, pages } : item)));
  };
  const removeItem = (id: string) => {
    const item = itemsRef.current.find((i) => i.id === id);
    if (item) destroyLater(item.pdf);
    setItems(resetRun(itemsRef.current.filter((i) => i.id !== id)));
    if (selectedId === id) setSelectedId('');
  };
  const changePassword = (value: string, which: 'password' | 'confirmation') => {
    if (which === 'password') setPassword(value);
    else setConfirmation(value);
    setItems(resetRun());
  };

  const selected = items.find((item) => item.id === selectedId) ?? items[0];
  const disabled = working || props.busy;
  const office = kind === 'word' || kind === 'excel' || kind === 'powerpoint';
  const errorLine = error || (validation.startsWith('Error: ') ? t('Error: ') + t(withoutErrorPrefix(validation)) : validation ? t(validation) : '');

  return (
    <div className="export-screen" data-export-kind={kind}>
      {picker.input}
      <ConverterHeader
        title={spec.title}
        subtitle={spec.subtitle}
        addClass="export-add"
        addIcon={<FilePlus2 size={16} aria-hidden="true" />}
        addLabel="Add PDFs"
        disabled={disabled}
        onAdd={() => void pick()}
      />
      <div className="export-body">
        <div className="export-files">
          {items.length === 0 && waiting.length === 0 ? (
            <div className="export-empty">{t('Add PDFs or drop files here.')}</div>
          ) : (
            <div className="export-grid">
              {items.map((item) => (
                <div key={item.id} className={item.id === selected?.id ? 'export-card selected' : 'export-card'} data-state={item.state}>
                  <button type="button" className="export-remove" title={t('Remove file')} aria-label={t('Remove file')} disabled={disabled} onClick={() => removeItem(item.id)}>
                    <X size={14} />
                  </button>
                  <button type="button" className="export-select" onClick={() => setSelectedId(item.id)}>
                    <PagePreview pdf={item.pdf} maxWidth={140} maxHeight={170} lazy path={item.path} bytes={item.bytes} />
                    {userText(item.name, 'export-name', item.name)}
                  </button>
                  {item.state === 'running' && <span className="export-state">{t(spec.running)}</span>}
                  {item.state === 'done' && <span className="export-state done">{t(spec.done)}</span>}
                  {item.state === 'error' && <span className="export-state error">{t(withoutErrorPrefix(item.error))}</span>}
                </div>
              ))}
              {waiting.map((w) => (
                <div key={w.key} className="export-card waiting">
                  {userText(w.name, 'export-name', w.name)}
                  <span className="export-state">{t('Waiting')}</span>
                </div>
              ))}
            </div>
          )}
        </div>
        <aside className="export-settings">
          {tr(<h3>{kind === 'lock' ? 'Password settings' : 'Conversion settings'}</h3>)}
          {kind === 'lock' && (
            <div className="export-lock">
              <label>
                {t('Open password')}
                <input type={showPassword ? 'text' : 'password'} autoComplete="new-password" value={password} disabled={disabled} onChange={(e) => changePassword(e.target.value, 'password')} />
              </label>
              <label>
                {t('Confirm password')}
                <input type={showPassword ? 'text' : 'password'} autoComplete="new-password" value={confirmation} disabled={disabled} onChange={(e) => changePassword(e.target.value, 'confirmation')} />
              </label>
              <label className="export-check">
                <input type="checkbox" checked={showPassword} onChange={(e) => setShowPassword(e.target.checked)} />
                {showPassword ? <EyeOff size={14} aria-hidden="true" /> : <Eye size={14} aria-hidden="true" />}
                {t('Show password')}
              </label>
              {tr(
                <>
                  <p className="export-note">AES-256 encryption · Same password for all files.</p>
                  <p className="export-note">Keep your password safe. Zarvo PDF does not store it.</p>
                  <p className="export-note">PDF/A cannot be encrypted. Use a regular PDF.</p>
                </>,
              )}
            </div>
          )}
          {(kind === 'word' || kind === 'powerpoint') && (
            <fieldset className="export-mode" disabled={disabled}>
              <legend>{t('Output mode')}</legend>
              <label>
                <input type="radio" name={`mode-${kind}`} checked={options.mode === 'editable'} onChange={() => changeOptions({ mode: 'editable' })} />
                {t('Editable text and images')}
              </label>
              <label>
                <input type="radio" name={`mode-${kind}`} checked={options.mode === 'images'} onChange={() => changeOptions({ mode: 'images' })} />
                {t('Page images (preserve appearance)')}
              </label>
              <p className="export-note">{t(options.mode === 'editable' ? 'Layout may change. Complex graphics may be omitted.' : 'Pages are images; text is not editable.')}</p>
              {options.mode === 'images' && (
                <label>
                  {t('Resolution')}
                  <select value={options.dpi} onChange={(e) => changeOptions({ dpi: Number(e.target.value) as ExportOptions['dpi'] })}>
                    {[150, 200, 300].map((dpi) => (
                      <option key={dpi} value={dpi}>
                        {dpi}
                        {t(' DPI')}
                      </option>
                    ))}
                  </select>
                </label>
              )}
            </fieldset>
          )}
          {kind === 'excel' && (
            <div className="export-excel">
              <label className="export-check">
                <input type="checkbox" checked={options.oneSheet} disabled={disabled} onChange={(e) => changeOptions({ oneSheet: e.target.checked })} />
                {t('One sheet per PDF page')}
              </label>
              <p className="export-note">{t('Extracted values only. Original formulas cannot be recovered.')}</p>
            </div>
          )}
          {kind === 'pdfa' &&
            tr(
              <div className="export-pdfa">
                <p>PDF/A-2b · verified with veraPDF</p>
                <p>Preserve appearance · 300 DPI page images</p>
                <p className="export-note">Text will not be searchable or selectable. Output files may be larger.</p>
                <p className="export-note">Review the converted document for visual differences.</p>
              </div>,
            )}
          {kind !== 'lock' && selected && (
            <label className="export-pages">
              {t('Pages to export')}
              <input type="text" value={selected.pages} disabled={disabled} onChange={(e) => changePages(selected.id, e.target.value)} />
              <span className="export-note">{t('Applies to the selected PDF.')}</span>
            </label>
          )}
          {kind === 'excel' && selected && <ExcelPreview pdf={selected.pdf} bytes={selected.bytes} />}
          {office && <p className="export-note">{t('Scanned pages need OCR for editable text.')}</p>}
          {kind === 'pdfa' && !available && <p className="export-unavailable">{t(PDFA_UNAVAILABLE)}</p>}
        </aside>
      </div>
      <ConverterFooter
        count={items.length}
        status={status}
        spinning
        error={errorLine}
        saved={savedPath && <SavedResultLink path={savedPath} busy={disabled} onError={setError} />}
        working={working}
        cancelDisabled={!cancellable}
        onCancel={cancel}
        runLabel={spec.button}
        runDisabled={!canRun}
        onRun={() => void run()}
      />
    </div>
  );
});

function make(kind: ExportKind): ToolScreen {
  const Screen = forwardRef<ToolScreenApi, ToolScreenProps>(function KindScreen(props, ref) {
    return <ExportScreen ref={ref} {...props} kind={kind} />;
  });
  Screen.displayName = `ExportScreen(${kind})`;
  return Screen;
}

export const WordExportScreen = make('word');
export const ExcelExportScreen = make('excel');
export const PowerPointExportScreen = make('powerpoint');
export const PdfaExportScreen = make('pdfa');
export const LockScreen = make('lock');
