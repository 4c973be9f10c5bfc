// The Compress PDF screen: a batch of PDFs compressed one after another at one level, each with
// its progress and result, a preview comparing a file's pages before and after, and saving to new
// files (one through the save dialog, several into a new folder).

import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from 'react';
import { Eye, FilePlus2, X } from 'lucide-react';
import { keptFrom } from '../../annotations/keptProtection';
import { invoke } from '../../foundation/bridge';
import type { ToolSource } from '../../foundation/documentTypes';
import { samePath } from '../../foundation/paths';
import type { ToolScreenApi, ToolScreenProps } from '../../foundation/toolScreen';
import { useTranslation } from '../../i18n/LanguageProvider';
import { userText } from '../../i18n/userText';
import { applyViewRotation, openPdfWithRecovery, openToolDocument, type OpenedDocument } from '../../document/loading';
import { PagePreview } from '../../viewer/PagePreview';
import { isCancelled, yieldToEventLoop } from '../shared/cancellation';
import { toolErrorText } from '../shared/errors';
import { SavedResultLink } from '../shared/SavedResultLink';
import { choosePdfs, isSourcePath, readPdfInput, takeDroppedPdfs, takePdfPaths } from '../shared/toolInputs';
import { ToolHeader } from '../shared/ToolHeader';
import { useFilePicker } from '../shared/useFilePicker';
import { useOpenToken } from '../shared/useOpenToken';
import { CompressionPreview } from './CompressionPreview';
import { compressPdf } from './compressPdf';
import { compressedNames, compressedOutput, inputSize, outputSize, reductionPercent, type CompressionItem } from './compressionItem';
import { COMPRESSION_LEVELS, compressionLevel, formatFileSize, type CompressionLevelId } from './levels';
import './compress.css';

/**
 * The protection an item of the current document keeps, and the protected file itself when the
 * item's bytes are exactly that file's content (no pending changes, nothing repaired).
 */
function keptSource(source: ToolSource, opened: OpenedDocument): Pick<CompressionItem, 'openPassword' | 'ownerPermissions' | 'sealedBytes'> {
  return { ...keptFrom(source, opened), sealedBytes: opened.recovered ? undefined : source.sealedBytes };
}

function destroyItem(item: CompressionItem): void {
  item.pdf.destroy().catch(() => {});
  item.resultPdf?.destroy().catch(() => {});
}

const CompressionWorkspace = forwardRef<ToolScreenApi, ToolScreenProps>(function CompressionWorkspace(props, ref) {
  const { t, tr } = useTranslation();
  const { source, busy, beginWork, endWork, onSaved } = props;
  const [items, setItemsState] = useState<CompressionItem[]>([]);
  const itemsRef = useRef<CompressionItem[]>([]);
  const setItems = (next: CompressionItem[]) => {
    const kept = new Set(next);
    for (const item of itemsRef.current) if (!kept.has(item) && !next.some((n) => n.key === item.key)) destroyItem(item);
    itemsRef.current = next;
    setItemsState(next);
  };
  const updateItem = (key: string, change: Partial<CompressionItem>) => setItems(itemsRef.current.map((item) => (item.key === key ? { ...item, ...change } : item)));
  const [level, setLevel] = useState<CompressionLevelId>('recommended');
  const [running, setRunning] = useState(false);
  const [error, setError] = useState('');
  const [saved, setSaved] = useState('');
  const [previewKey, setPreviewKey] = useState<string | null>(null);
  const controller = useRef<AbortController | null>(null);

  function begin(): boolean {
    if (!beginWork()) return false;
    setError('');
    setSaved('');
    return true;
  }

  // ---- adding files ----------------------------------------------------------------------------

  async function addCurrentDocument(): Promise<void> {
    if (!source) return;
    const same = itemsRef.current.find((item) => item.sourceId === source.id);
    if (same && same.sourceBytes === source.bytes && same.sourceRotation === source.rotation) return;
    if (!begin()) return;
    try {
      const opened = await openToolDocument(await applyViewRotation(source.bytes, source.rotation));
      const item: CompressionItem = {
        key: crypto.randomUUID(),
        name: source.name,
        path: source.path,
        bytes: opened.bytes,
        pdf: opened.pdf,
        state: 'waiting',
        progress: 0,
        sourceId: source.id,
        sourceBytes: source.bytes,
        sourceRotation: source.rotation,
        ...keptSource(source, opened),
      };
      const list = itemsRef.current;
      const at = list.findIndex((i) => i.sourceId === source.id || (!!source.path && !!i.path && samePath(i.path, source.path)));
      setItems(at < 0 ? [...list, item] : list.map((old, i) => (i === at ? item : old)));
    } catch {
      setError('Could not add these files: ' + source.name);
    } finally {
      endWork();
    }
  }

  useOpenToken(props, () => void addCurrentDocument());

  async function addInputs(make: () => Promise<{ added: CompressionItem[]; failed: string[] }>): Promise<void> {
    if (!begin()) return;
    try {
      const { added, failed } = await make();
      if (added.length > 0) setItems([...itemsRef.current, ...added]);
      if (failed.length > 0) setError('Could not add these files: ' + failed.join(', '));
    } finally {
      endWork();
    }
  }

  /** An item of an opened file; a protected file keeps its protection and its bytes as they came. */
  const newItem = (name: string, opened: OpenedDocument, path?: string): CompressionItem => ({
    key: crypto.randomUUID(),
    name,
    path,
    bytes: opened.bytes,
    pdf: opened.pdf,
    state: 'waiting',
    progress: 0,
    ...keptFrom(undefined, opened),
    sealedBytes: opened.recovered ? undefined : opened.sealedBytes,
  });

  function takePaths(paths: string[]): void {
    if (paths.length === 0) return;
    void addInputs(() =>
      takePdfPaths<CompressionItem>(paths, async (path, added) => {
        const listed = [...itemsRef.current, ...added].some((item) => item.path && samePath(item.path, path));
        if (listed) return null;
        if (isSourcePath(source, path)) {
          const opened = await openToolDocument(await applyViewRotation(source!.bytes, source!.rotation));
          return { ...newItem(source!.name, opened, source!.path), sourceId: source!.id, sourceBytes: source!.bytes, sourceRotation: source!.rotation, ...keptSource(source!, opened) };
        }
        const read = await readPdfInput(path);
        const opened = await openToolDocument(read.bytes);
        return newItem(read.name, opened, read.path);
      }),
    );
  }

  function takeFiles(files: File[]): void {
    if (files.length === 0) return;
    void addInputs(() =>
      takeDroppedPdfs(files, async (file, bytes) => {
        const opened = await openToolDocument(bytes);
        return newItem(file.name, opened);
      }),
    );
  }

  const picker = useFilePicker(takeFiles);

  async function pick(): Promise<void> {
    if (busy) return;
    await choosePdfs(picker, takePaths, (reason) => setError(toolErrorText(reason)));
  }

  // ---- compressing -----------------------------------------------------------------------------

  async function run(): Promise<void> {
    if (itemsRef.current.length === 0 || !begin()) return;
    const abort = new AbortController();
    controller.current = abort;
    setRunning(true);
    setItems(itemsRef.current.map((item) => ({ ...item, state: 'waiting', progress: 0, result: undefined, output: undefined, error: undefined, resultPdf: dropResultPdf(item) })));
    const chosen = compressionLevel(level);
    try {
      for (const key of itemsRef.current.map((item) => item.key)) {
        if (abort.signal.aborted) break;
        const item = itemsRef.current.find((i) => i.key === key);
        if (!item) continue;
        updateItem(key, { state: 'running', progress: 0 });
        try {
          let shown = 0;
          const result = await compressPdf(item.bytes, chosen, abort.signal, (percent) => {
            if (percent !== shown) {
              shown = percent;
              updateItem(key, { progress: percent });
            }
          });
          const output = await compressedOutput(item, result, abort.signal);
          updateItem(key, { result, output: output.bytes, state: output.reduced ? 'done' : 'unchanged', progress: 100 });
        } catch (reason) {
          if (abort.signal.aborted || isCancelled(reason)) break;
          updateItem(key, { state: 'error', error: toolErrorText(reason) });
        }
        await yieldToEventLoop();
      }
    } finally {
      setItems(itemsRef.current.map((item) => (item.state === 'running' ? { ...item, state: 'waiting', progress: 0 } : item)));
      if (controller.current === abort) controller.current = null;
      setRunning(false);
      endWork();
    }
  }

  function dropResultPdf(item: CompressionItem): undefined {
    item.resultPdf?.destroy().catch(() => {});
    return undefined;
  }

  const changeLevel = (next: CompressionLevelId) => {
    if (busy) return;
    setLevel(next);
    setError('');
    setSaved('');
    setItems(itemsRef.current.map((item) => ({ ...item, state: 'waiting', progress: 0, result: undefined, output: undefined, error: undefined, resultPdf: dropResultPdf(item) })));
  };

  // ---- saving ----------------------------------------------------------------------------------

  const allDone = items.length > 0 && items.every((item) => item.result);

  async function save(): Promise<void> {
    const list = itemsRef.current;
    if (list.length === 0 || !list.every((item) => item.result) || !begin()) return;
    try {
      const names = compressedNames(list.map((item) => item.name));
      const files = [];
      for (let i = 0; i < list.length; i++) files.push({ name: names[i], bytes: list[i].output ?? list[i].result!.bytes });
      if (files.length === 1) {
        const path = await invoke<string | null>('save_pdf_as', {
          suggestedName: files[0].name,
          bytes: files[0].bytes,
          protectedPaths: list.flatMap((item) => (item.path ? [item.path] : [])),
        });
        if (path) {
          setSaved(path);
          onSaved(path);
        }
      } else {
        const folder = await invoke<string | null>('save_split_pdfs', { files, folderName: 'Compressed PDFs' });
        if (folder) setSaved(folder);
      }
    } catch (reason) {
      setError(toolErrorText(reason));
    } finally {
      endWork();
    }
  }

  useImperativeHandle(ref, () => ({ save: () => void save(), pick: () => void pick(), paths: takePaths, files: takeFiles }));

  // Leaving for good aborts a running compression and frees every document.
  useEffect(
    () => () => {
      controller.current?.abort();
      for (const item of itemsRef.current) destroyItem(item);
    },
    [],
  );

  const remove = (key: string) => {
    if (busy) return;
    if (previewKey === key) setPreviewKey(null);
    setItems(itemsRef.current.filter((item) => item.key !== key));
  };

  // ---- preview ---------------------------------------------------------------------------------

  const previewItem = previewKey ? items.find((item) => item.key === previewKey) : undefined;
  useEffect(() => {
    if (previewKey && !previewItem) setPreviewKey(null);
  }, [previewKey, previewItem]);

  // The compressed file of the previewed item is opened once it exists.
  useEffect(() => {
    if (!previewItem?.result || previewItem.resultPdf) return;
    let stale = false;
    const { key, result } = previewItem;
    openPdfWithRecovery(result.bytes)
      .then((opened) => {
        const current = itemsRef.current.find((i) => i.key === key);
        if (stale || !current || current.result !== result) {
          opened.pdf.destroy().catch(() => {});
          return;
        }
        updateItem(key, { resultPdf: opened.pdf });
      })
      .catch((reason) => setError(toolErrorText(reason)));
    return () => {
      stale = true;
    };
  }, [previewItem?.key, previewItem?.result]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- rendering -------------------------------------------------------------------------------

  const finished = items.filter((item) => item.result);
  const totalIn = items.reduce((n, item) => n + inputSize(item), 0);
  const totalOut = items.reduce((n, item) => n + (outputSize(item) ?? 0), 0);

  const stateText = (item: CompressionItem): string => {
    switch (item.state) {
      case 'running':
        return `${t('Compressing…')} ${item.progress}%`;
      case 'done':
        return `${reductionPercent(inputSize(item), outputSize(item)!)}% ${t('smaller')}`;
      case 'unchanged':
        return t('No further reduction');
      case 'error':
        return t('Failed');
      default:
        return t('Waiting');
    }
  };

  return (
    <div className="compress-workspace merge-panel" data-busy={busy ? 'true' : undefined}>
      {picker.input}
      {previewItem ? (
        <CompressionPreview item={previewItem} onBack={() => setPreviewKey(null)} />
      ) : (
        <>
          <ToolHeader title="Compress PDF" subtitle="Compress multiple PDFs with the same settings.">
            <button type="button" className="tool-pick" disabled={busy} onClick={() => void pick()}>
              <FilePlus2 size={16} aria-hidden="true" />
              Add PDFs
            </button>
          </ToolHeader>
          <div className="compress-body">
            <div className="compress-main tool-content">
              {items.length === 0 ? (
                tr(<div className="merge-empty">Add PDFs or drop files here.</div>)
              ) : (
                <div className="compress-list" role="list">
                  {items.map((item) => (
                    <div key={item.key} role="listitem" className={`compress-card ${item.state}`} data-key={item.key}>
                      <button type="button" className="compress-remove" title={t('Remove file')} aria-label={t('Remove file')} disabled={busy} onClick={() => remove(item.key)}>
                        <X size={15} />
                      </button>
                      <button type="button" className="compress-open" title={t('Preview')} aria-label={t('Preview')} onClick={() => setPreviewKey(item.key)}>
                        <PagePreview className="compress-thumbnail" pdf={item.pdf} maxWidth={140} maxHeight={170} lazy path={item.path} bytes={item.path ? item.bytes : undefined} />
                        <Eye size={14} className="compress-open-icon" aria-hidden="true" />
                      </button>
                      {userText(item.name, 'compress-file-name', item.name)}
                      <span className="compress-sizes" data-no-translate>
                        {formatFileSize(inputSize(item))} → {item.result ? formatFileSize(outputSize(item)!) : '—'}
                      </span>
                      <span className={`compress-state ${item.state}`} data-no-translate>
                        {stateText(item)}
                      </span>
                      {item.state === 'running' && <progress className="compress-progress" max={100} value={item.progress} />}
                      {item.result && item.result.skipped > 0 && tr(<span className="compress-file-result">Some images kept at original quality.</span>)}
                      {item.error && (
                        <span className="compress-error merge-error" role="alert">
                          {t(item.error)}
                        </span>
                      )}
                    </div>
                  ))}
                </div>
              )}
            </div>
            <aside className="tool-side-panel compress-options">
              <fieldset className="compress-levels" disabled={busy}>
                <legend>{t('Compression level')}</legend>
                {COMPRESSION_LEVELS.map((option) => (
                  <label key={option.id} className={option.id === level ? 'compress-level chosen' : 'compress-level'}>
                    <input type="radio" name="compress-level" value={option.id} checked={option.id === level} onChange={() => changeLevel(option.id)} />
                    <span>
                      <strong>{t(option.name)}</strong>
                      <small>{t(option.description)}</small>
                    </span>
                  </label>
                ))}
              </fieldset>
              <button type="button" className="compress-start" disabled={busy || items.length === 0} onClick={() => void run()}>
                {t('Compress PDFs')}
              </button>
              {running && (
                <button type="button" className="compress-cancel" onClick={() => controller.current?.abort()}>
                  {t('Cancel')}
                </button>
              )}
              {tr(<p className="compress-private">Processed on your computer.</p>)}
              <div className="compress-summary">
                <h2>{t('Batch result')}</h2>
                <p>
                  {finished.length} / {items.length} {t('files completed')}
                </p>
                {allDone ? (
                  <p className="compress-reduction" data-no-translate>
                    {formatFileSize(totalIn)} → {formatFileSize(totalOut)} · {reductionPercent(totalIn, totalOut)}% {t('smaller')}
                  </p>
                ) : (
                  tr(<p className="compress-hint">Compress all files to see the batch result.</p>)
                )}
              </div>
            </aside>
          </div>
          <footer className="merge-footer">
            <div className="tool-footer-status">
              <span className="tool-counts">
                {items.length} {t('files')} · {t('Same level for all files')}
              </span>
              {tr(<span className="tool-note">Save to new files to keep your originals.</span>)}
              {error && (
                <span className="merge-error" role="alert">
                  {t(error)}
                </span>
              )}
              {saved && <SavedResultLink path={saved} busy={busy} onError={setError} />}
            </div>
            <button type="button" className="compress-save" disabled={busy || !allDone} onClick={() => void save()}>
              {t('Save Compressed PDFs')}
            </button>
          </footer>
        </>
      )}
    </div>
  );
});

export default CompressionWorkspace;
