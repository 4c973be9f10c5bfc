// The image conversions: JPG / PNG to PDF ("images" mode) and PDF to JPG / PNG ("pdf" mode).

import { forwardRef, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Check, FolderOpen, ImagePlus, RotateCw, X } from 'lucide-react';
import { errorText, inShell, invoke, invokeBytes } from '../../foundation/bridge';
import { isPdfName } from '../../foundation/paths';
import type { ToolScreen, ToolScreenApi, ToolScreenProps } from '../../foundation/toolScreen';
import { useTranslation } from '../../i18n/LanguageProvider';
import { userText } from '../../i18n/userText';
import { openToolDocument } from '../../document/loading';
import { PagePreview } from '../../viewer/PagePreview';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { isCancelled } from '../shared/cancellation';
import { parsePageRanges } from '../shared/pageRanges';
import { fileCandidates, holdsSource, isListedPath, pathCandidates, replacedItems, sourceCandidate, type Candidate } from '../shared/sourceItems';
import { ConverterFooter, ConverterHeader } from '../shared/ConverterFrame';
import { useFilePicker } from '../shared/useFilePicker';
import { useToolScreenHandle } from '../shared/useToolScreenHandle';
import { useSourceJoin } from '../shared/useSourceJoin';
import { useWorkGuard } from '../shared/useWorkGuard';
import { MAX_EXPORT_PIXELS } from '../exports/canvasImages';
import { buildImagesPdf, type OutputFile } from './buildImagesPdf';
import { decodeImage, INVALID_IMAGE } from './imageDecoding';
import { DEFAULT_IMAGE_PDF_SETTINGS, type ImagePdfSettings } from './imageLayout';
import { DEFAULT_IMAGE_EXPORT, pdfToImages, type ImageExportSettings } from './pdfToImages';
import { moveItem, selectionText } from './itemOrder';
import { useCardDrag } from '../shared/useCardDrag';
import './images.css';

export type ConverterMode = 'images' | 'pdf';

export interface ConverterItem {
  id: string;
  name: string;
  path?: string;
  bytes: Uint8Array;
  rotation: number;
  preview?: string;
  pdf?: PDFDocumentProxy;
  pages: string;
  sourceId?: string;
  sourceBytes?: Uint8Array;
  sourceRotation?: number;
}

const IMAGE_NAME = /\.(jpe?g|png)$/i;

function release(item: ConverterItem): void {
  if (item.preview) URL.revokeObjectURL(item.preview);
  item.pdf?.destroy().catch(() => {});
}

/** The selected pages of a PDF item, or null when its text is invalid; an empty text selects nothing. */
export function selectedPages(item: Pick<ConverterItem, 'pages' | 'pdf'>): number[] | null {
  if (!item.pdf) return null;
  if (item.pages.trim() === '') return [];
  try {
    return parsePageRanges(item.pages, item.pdf.numPages);
  } catch {
    return null;
  }
}

function failureText(error: unknown): string {
  return (error instanceof Error ? error.message : errorText(error)).replace(/^Error: /, '');
}

export interface ImageConverterProps extends ToolScreenProps {
  mode: ConverterMode;
}

export const ImageConverterScreen = forwardRef<ToolScreenApi, ImageConverterProps>(function ImageConverterScreen(props, ref) {
  const { mode } = props;
  const { t, tr } = useTranslation();
  const [items, setItemsState] = useState<ConverterItem[]>([]);
  const itemsRef = useRef<ConverterItem[]>([]);
  const setItems = (next: ConverterItem[]) => {
    itemsRef.current = next;
    setItemsState(next);
  };
  const [activeId, setActiveId] = useState('');
  const [waiting, setWaiting] = useState<string[]>([]);
  const [pdfSettings, setPdfSettings] = useState<ImagePdfSettings>(DEFAULT_IMAGE_PDF_SETTINGS);
  const [imageSettings, setImageSettings] = useState<ImageExportSettings>(DEFAULT_IMAGE_EXPORT);
  const [status, setStatus] = useState('');
  const [alert, setAlert] = useState('');
  const [saved, setSaved] = useState('');
  const [job, setJob] = useState<AbortController | null>(null);
  const [dragOver, setDragOver] = useState(false);
  const kept = useRef<OutputFile[] | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;

  const { working, workingRef, begin, end } = useWorkGuard(propsRef);
  const changed = () => {
    kept.current = null;
    setAlert('');
    setSaved('');
  };

  // ---- adding -------------------------------------------------------------------------------
  const add = async (candidates: Candidate[], replaceSourceId?: string) => {
    if (candidates.length === 0 || !begin()) return;
    const failures: string[] = [];
    const added: ConverterItem[] = [];
    const batch: string[] = [];
    setWaiting(candidates.map((c) => c.name));
    try {
      for (const candidate of candidates) {
        try {
          const path = candidate.path;
          if (path && !replaceSourceId && isListedPath(itemsRef.current, batch, path)) continue;
          if (mode === 'images') {
            if (!IMAGE_NAME.test(candidate.name)) throw new Error('Choose JPG or PNG images.');
            const { bytes } = await candidate.read();
            const image = await decodeImage(bytes, candidate.name);
            image.release();
            if (image.width * image.height > MAX_EXPORT_PIXELS) throw new Error(INVALID_IMAGE);
            const preview = URL.createObjectURL(new Blob([bytes.slice()], { type: /\.png$/i.test(candidate.name) ? 'image/png' : 'image/jpeg' }));
            added.push({ id: crypto.randomUUID(), name: candidate.name, path, bytes, rotation: 0, preview, pages: '' });
          } else {
            if (!isPdfName(candidate.name)) throw new Error('Choose PDF files.');
            const read = await candidate.read();
            const opened = await openToolDocument(read.bytes);
            added.push({
              id: crypto.randomUUID(),
              name: candidate.name,
              path,
              bytes: opened.bytes,
              rotation: 0,
              pdf: opened.pdf,
              pages: selectionText(Array.from({ length: opened.pdf.numPages }, (_, i) => i + 1)),
              sourceId: read.sourceId,
              sourceBytes: read.sourceBytes,
              sourceRotation: read.sourceRotation,
            });
          }
        } catch (reason) {
          failures.push(`${candidate.name}: ${t(failureText(reason))}`);
        } finally {
          setWaiting((list) => {
            const i = list.indexOf(candidate.name);
            return i < 0 ? list : [...list.slice(0, i), ...list.slice(i + 1)];
          });
        }
      }
      if (added.length > 0) {
        let list = itemsRef.current;
        if (replaceSourceId) {
          const gone = replacedItems(list, replaceSourceId, added[0]);
          gone.forEach(release);
          list = list.filter((i) => !gone.includes(i));
        }
        setItems([...list, ...added]);
        setActiveId(added[0].id);
        kept.current = null;
        setSaved('');
      }
      setAlert(failures.join(' · '));
    } finally {
      setWaiting([]);
      end();
    }
  };

  const addPaths = (paths: string[]) => {
    // In pdf mode the current document stands for its own path, with its unsaved changes.
    const source = mode === 'pdf' ? propsRef.current.source : null;
    void add(pathCandidates(paths, source, mode === 'pdf' ? 'document.pdf' : 'image', (path) => invokeBytes('read_converter_path', { path })));
  };
  const addFiles = (files: File[]) => {
    void add(fileCandidates(files));
  };
  const picker = useFilePicker(addFiles, { accept: mode === 'images' ? '.jpg,.jpeg,.png' : '.pdf' });
  const pick = async () => {
    if (workingRef.current || propsRef.current.busy) return;
    if (!inShell()) {
      picker.open();
      return;
    }
    try {
      const answer = await invoke<unknown>('pick_converter_paths', { images: mode === 'images' });
      const paths = Array.isArray(answer) ? answer.filter((p): p is string => typeof p === 'string') : [];
      if (paths.length > 0) addPaths(paths);
    } catch (reason) {
      setAlert(t(errorText(reason)));
    }
  };

  // The current document joins the PDF list when the screen becomes active with a new open token.
  useSourceJoin(
    props,
    workingRef,
    mode === 'pdf',
    (source) => holdsSource(itemsRef.current, source),
    (source) => void add([sourceCandidate(source)], source.id),
  );

  // Leaving the screen stops a running job; previews and documents go one turn later, unless the
  // screen is set up again at once.
  const releaseTimer = useRef<ReturnType<typeof setTimeout>>();
  const jobRef = useRef<AbortController | null>(null);
  jobRef.current = job;
  useEffect(() => {
    clearTimeout(releaseTimer.current);
    return () => {
      jobRef.current?.abort();
      const list = itemsRef.current;
      releaseTimer.current = setTimeout(() => list.forEach(release), 0);
    };
  }, []);

  // ---- counts -------------------------------------------------------------------------------
  const selections = items.map((item) => (mode === 'pdf' ? selectedPages(item) : null));
  const invalidSelection = mode === 'pdf' && selections.some((s) => s === null);
  const outputCount = mode === 'images' ? (pdfSettings.separate ? items.length : items.length > 0 ? 1 : 0) : selections.reduce<number>((n, s) => n + (s?.length ?? 0), 0);
  const canRun = items.length > 0 && outputCount > 0 && !invalidSelection && !working && !props.busy;

  // ---- running ------------------------------------------------------------------------------
  const save = async (outputs: OutputFile[]) => {
    setStatus(t('Choose where to save…'));
    let path: unknown;
    if (mode === 'images' && outputs.length === 1) {
      path = await invoke('save_pdf_as', { suggestedName: outputs[0].name, bytes: outputs[0].bytes, protectedPaths: itemsRef.current.flatMap((i) => (i.path ? [i.path] : [])) });
    } else {
      path = await invoke('save_converter_outputs', { files: outputs, folderName: mode === 'images' ? 'Converted PDFs' : 'Exported Images' });
    }
    if (typeof path === 'string' && path) {
      setSaved(path);
      if (mode === 'images' && outputs.length === 1) propsRef.current.onSaved(path);
    }
  };

  const run = async () => {
    if (!canRun || !begin()) return;
    setAlert('');
    setSaved('');
    const controller = new AbortController();
    try {
      if (!kept.current) {
        setJob(controller);
        setStatus(t('Converting…'));
        const outputs =
          mode === 'images'
            ? await buildImagesPdf(itemsRef.current, pdfSettings, controller.signal, (done) => setStatus(`${t('Converting…')} ${done} / ${itemsRef.current.length}`))
            : await pdfToImages(
                itemsRef.current.map((item) => ({ name: item.name, path: item.path, bytes: item.bytes, pdf: item.pdf!, pages: selectedPages(item) ?? [] })),
                imageSettings,
                controller.signal,
                (k, total) => setStatus(`${t('Converting…')} ${k} / ${total}`),
              );
        setJob(null);
        kept.current = outputs;
      }
      await save(kept.current);
    } catch (reason) {
      if (!controller.signal.aborted && !isCancelled(reason)) setAlert(t(failureText(reason)));
    } finally {
      setJob(null);
      setStatus('');
      end();
    }
  };

  useToolScreenHandle(ref, {
    save: () => void run(),
    pick: () => void pick(),
    paths: addPaths,
    files: addFiles,
  });

  // ---- editing ------------------------------------------------------------------------------
  const update = (id: string, change: Partial<ConverterItem>) => {
    changed();
    setItems(itemsRef.current.map((i) => (i.id === id ? { ...i, ...change } : i)));
  };
  const remove = (id: string) => {
    const item = itemsRef.current.find((i) => i.id === id);
    if (item) release(item);
    changed();
    setItems(itemsRef.current.filter((i) => i.id !== id));
  };
  const move = (from: number, to: number) => {
    if (from === to || to < 0 || to >= itemsRef.current.length) return;
    changed();
    setItems(moveItem(itemsRef.current, from, to));
  };
  const togglePage = (item: ConverterItem, page: number) => {
    const current = selectedPages(item) ?? [];
    const next = current.includes(page) ? current.filter((p) => p !== page) : [...current, page];
    update(item.id, { pages: selectionText([...new Set(next)].sort((a, b) => a - b)) });
  };

  // ---- dragging images ----------------------------------------------------------------------
  const listRef = useRef<HTMLDivElement>(null);
  const drag = useCardDrag({
    scroller: listRef,
    enabled: !working,
    ghostClass: 'image-drag-ghost',
    autoScroll: { edge: 40, step: 16, perFrame: false },
    begin: (pressed) => [pressed],
    drop: (moved, target) => move(moved[0], target),
  });
  const onCardKey = (e: KeyboardEvent<HTMLDivElement>, index: number) => {
    if (!e.altKey || working) return;
    if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
      e.preventDefault();
      move(index, index + (e.key === 'ArrowLeft' ? -1 : 1));
    }
  };

  // ---- rendering ----------------------------------------------------------------------------
  const active = items.find((i) => i.id === activeId) ?? items[0];
  const activePages = active && mode === 'pdf' ? selectedPages(active) : null;
  const disabled = working || props.busy;
  const selectionError = (() => {
    if (mode !== 'pdf') return '';
    for (const item of items) {
      if (!item.pdf || item.pages.trim() === '') continue;
      try {
        parsePageRanges(item.pages, item.pdf.numPages);
      } catch (error) {
        return t(failureText(error));
      }
    }
    return '';
  })();
  const setPdf = (next: Partial<ImagePdfSettings>) => {
    changed();
    setPdfSettings((s) => ({ ...s, ...next }));
  };
  const setImage = (next: Partial<ImageExportSettings>) => {
    changed();
    setImageSettings((s) => ({ ...s, ...next }));
  };

  const onDragOver = (e: React.DragEvent) => {
    if (!Array.from(e.dataTransfer.types).includes('Files') || inShell()) return;
    e.preventDefault();
    setDragOver(true);
  };

  return (
    <div className={dragOver ? 'image-screen drag-over' : 'image-screen'} data-image-mode={mode} onDragOver={onDragOver} onDragLeave={() => setDragOver(false)} onDrop={() => setDragOver(false)}>
      {picker.input}
      <ConverterHeader
        title={mode === 'images' ? 'JPG / PNG to PDF' : 'PDF to JPG / PNG'}
        subtitle={mode === 'images' ? 'Arrange your images and create a PDF.' : 'Choose pages and export them as images.'}
        addClass="image-add"
        addIcon={<ImagePlus size={16} aria-hidden="true" />}
        addLabel={mode === 'images' ? 'Add Images' : 'Add PDFs'}
        disabled={disabled}
        onAdd={() => void pick()}
      />
      <div className="export-body">
        <div className="export-files" ref={listRef}>
          {items.length === 0 && waiting.length === 0 ? (
            <div className="export-empty">{t(mode === 'images' ? 'Add JPG / PNG images or drop files here.' : 'Add PDFs or drop files here.')}</div>
          ) : mode === 'images' ? (
            <div className="export-grid image-grid">
              {items.map((item, index) => {
                const sideways = item.rotation === 90 || item.rotation === 270;
                const offset = drag.previewOffset(index);
                return (
                  <div
                    key={item.id}
                    className={['export-card', 'image-card', drag.drag?.target === index ? 'drop-target' : '', drag.drag?.moved.includes(index) ? 'drag-source' : ''].filter(Boolean).join(' ')}
                    data-drag-index={index}
                    style={offset ? { transform: `translate(${offset.x}px, ${offset.y}px)` } : undefined}
                    tabIndex={0}
                    onPointerDown={(e) => drag.onPointerDown(e, index)}
                    onLostPointerCapture={drag.onLostPointerCapture}
                    onKeyDown={(e) => onCardKey(e, index)}
                  >
                    <img src={item.preview} alt="" draggable={false} style={{ transform: `rotate(${item.rotation}deg)`, maxWidth: sideways ? 140 : undefined }} />
                    {userText(item.name, 'export-name', item.name)}
                    <div className="image-card-actions">
                      <button type="button" title={t('Rotate')} aria-label={t('Rotate')} disabled={disabled} onClick={() => update(item.id, { rotation: (item.rotation + 90) % 360 })}>
                        <RotateCw size={14} />
                      </button>
                      <button type="button" className="export-remove" title={t('Remove file')} aria-label={t('Remove file')} disabled={disabled} onClick={() => remove(item.id)}>
                        <X size={14} />
                      </button>
                    </div>
                  </div>
                );
              })}
              {waiting.map((name, i) => (
                <div key={`w${i}`} className="export-card waiting">
                  {userText(name, 'export-name', name)}
                  <span className="export-state">{t('Waiting')}</span>
                </div>
              ))}
            </div>
          ) : (
            <div className="pdf-pages">
              <div className="pdf-strip">
                {items.map((item) => (
                  <div key={item.id} className={item.id === active?.id ? 'pdf-strip-item selected' : 'pdf-strip-item'}>
                    <button type="button" className="pdf-strip-select" onClick={() => setActiveId(item.id)}>
                      {userText(item.name, 'export-name', item.name)}
                      {` · ${item.pdf?.numPages ?? 0}`}
                    </button>
                    <button type="button" className="export-remove" title={t('Remove file')} aria-label={t('Remove file')} disabled={disabled} onClick={() => remove(item.id)}>
                      <X size={14} />
                    </button>
                  </div>
                ))}
                {waiting.map((name, i) => (
                  <div key={`w${i}`} className="pdf-strip-item waiting">
                    {userText(name, 'export-name', name)} <span className="export-state">{t('Waiting')}</span>
                  </div>
                ))}
              </div>
              {active?.pdf && (
                <>
                  <div className="pdf-selection-bar">
                    <button type="button" disabled={disabled} onClick={() => update(active.id, { pages: selectionText(Array.from({ length: active.pdf!.numPages }, (_, i) => i + 1)) })}>
                      {t('Select all')}
                    </button>
                    <button type="button" disabled={disabled} onClick={() => update(active.id, { pages: '' })}>
                      {t('Clear selection')}
                    </button>
                    <span className="pdf-selection-count">
                      {activePages ? new Set(activePages).size : 0} / {active.pdf.numPages}
                    </span>
                  </div>
                  <div className="pdf-page-grid">
                    {Array.from({ length: active.pdf.numPages }, (_, i) => i + 1).map((n) => {
                      const on = activePages?.includes(n) ?? false;
                      return (
                        <button key={`${active.id}-${n}`} type="button" className={on ? 'pdf-page-card selected' : 'pdf-page-card'} data-page={n} disabled={disabled} onClick={() => togglePage(active, n)}>
                          <PagePreview pdf={active.pdf!} page={n} maxWidth={150} maxHeight={170} lazy path={active.path} bytes={active.bytes} />
                          <span>
                            {t('Page')} {n}
                          </span>
                          {on && <Check size={16} className="pdf-page-check" aria-hidden="true" />}
                        </button>
                      );
                    })}
                  </div>
                </>
              )}
            </div>
          )}
        </div>
        <aside className="export-settings">
          <h3>{t(mode === 'images' ? 'PDF settings' : 'Image settings')}</h3>
          {mode === 'images' ? (
            <fieldset className="image-settings" disabled={disabled}>
              <label>
                {t('Page size')}
                <select value={pdfSettings.size} onChange={(e) => setPdf({ size: e.target.value as ImagePdfSettings['size'] })}>
                  {(['A4', 'Letter', 'Original'] as const).map((s) => (
                    <option key={s} value={s}>
                      {t(s)}
                    </option>
                  ))}
                </select>
              </label>
              <label>
                {t('Orientation')}
                <select value={pdfSettings.orientation} disabled={pdfSettings.size === 'Original'} onChange={(e) => setPdf({ orientation: e.target.value as ImagePdfSettings['orientation'] })}>
                  <option value="auto">{t('Auto')}</option>
                  <option value="portrait">{t('Portrait')}</option>
                  <option value="landscape">{t('Landscape')}</option>
                </select>
              </label>
              <label>
                {t('Margins')}
                <select value={pdfSettings.margin} onChange={(e) => setPdf({ margin: Number(e.target.value) })}>
                  <option value={0}>{t('None')}</option>
                  <option value={12}>{t('Small')}</option>
                  <option value={24}>{t('Large')}</option>
                </select>
              </label>
              <label>
                {t('Image fit')}
                <select value={pdfSettings.fit} onChange={(e) => setPdf({ fit: e.target.value as ImagePdfSettings['fit'] })}>
                  <option value="contain">{t('Fit within page')}</option>
                  <option value="cover">{t('Fill page (crop)')}</option>
                </select>
              </label>
              <h4>{t('Output')}</h4>
              <label className="export-check">
                <input type="radio" name="image-output" checked={!pdfSettings.separate} onChange={() => setPdf({ separate: false })} />
                {t('Combine into one PDF')}
              </label>
              <label className="export-check">
                <input type="radio" name="image-output" checked={pdfSettings.separate} onChange={() => setPdf({ separate: true })} />
                {t('One PDF per image')}
              </label>
            </fieldset>
          ) : (
            <fieldset className="image-settings" disabled={disabled}>
              <label>
                {t('Format')}
                <select value={imageSettings.format} onChange={(e) => setImage({ format: e.target.value as ImageExportSettings['format'] })}>
                  <option value="jpg">{t('JPG')}</option>
                  <option value="png">{t('PNG')}</option>
                </select>
              </label>
              <label>
                {t('Resolution')}
                <select value={imageSettings.dpi} onChange={(e) => setImage({ dpi: Number(e.target.value) as ImageExportSettings['dpi'] })}>
                  {[72, 150, 300].map((dpi) => (
                    <option key={dpi} value={dpi}>
                      {dpi}
                      {t(' DPI')}
                    </option>
                  ))}
                </select>
              </label>
              {imageSettings.format === 'jpg' && (
                <label>
                  {t('JPG quality')}
                  <span className="image-quality">
                    <input type="range" min={30} max={100} step={5} value={imageSettings.quality} onChange={(e) => setImage({ quality: Number(e.target.value) })} />
                    <span>{imageSettings.quality}%</span>
                  </span>
                </label>
              )}
              {active && (
                <label className="export-pages">
                  {t('Pages to export')}
                  <input type="text" value={active.pages} onChange={(e) => update(active.id, { pages: e.target.value })} />
                  <span className="export-note">{t('Applies to the active PDF.')}</span>
                </label>
              )}
            </fieldset>
          )}
          <div className="image-output-preview">
            <h4>{t('Output preview')}</h4>
            {mode === 'pdf' &&
              items.map((item, i) => (
                <div key={item.id} className="image-output-row">
                  {userText(item.name, 'export-name', item.name)}: {selections[i] === null ? '—' : selections[i]!.length}
                </div>
              ))}
            <div className="image-output-total">
              {outputCount} {t(mode === 'pdf' ? 'images' : 'PDF files')}
            </div>
            <p className="export-note">{t('Processed on your computer.')}</p>
          </div>
        </aside>
      </div>
      <ConverterFooter
        count={items.length}
        status={status}
        spinning={job !== null}
        error={alert || selectionError}
        saved={
          saved && (
            <span className="saved-result-line image-saved">
              {t('Saved:')}{' '}
              <button type="button" className="result-folder-link" disabled={disabled} onClick={() => invoke('open_result_folder', { path: saved }).catch((reason) => setAlert(t(errorText(reason))))}>
                <FolderOpen size={15} aria-hidden="true" />
                <span data-no-translate>{saved}</span>
              </button>
            </span>
          )
        }
        working={working}
        cancelDisabled={!job}
        onCancel={() => job?.abort()}
        runLabel={mode === 'images' ? 'Convert to PDF' : 'Convert to Images'}
        runDisabled={!canRun}
        onRun={() => void run()}
      />
    </div>
  );
});

function make(mode: ConverterMode): ToolScreen {
  const Screen = forwardRef<ToolScreenApi, ToolScreenProps>(function ModeScreen(props, ref) {
    return <ImageConverterScreen ref={ref} {...props} mode={mode} />;
  });
  Screen.displayName = `ImageConverterScreen(${mode})`;
  return Screen;
}

export const ImagesToPdfScreen = make('images');
export const PdfToImagesScreen = make('pdf');
