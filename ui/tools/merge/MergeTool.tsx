// The Merge screen: a list of PDFs in the order they are joined, filled from the current
// document, the open dialog and dropped files, turned and reordered by the user, and saved as one
// new PDF that may never replace one of its inputs. The list stays while the user visits other tools.

import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from 'react';
import { FilePlus2, RotateCw, Trash2 } from 'lucide-react';
import { jointProtection, keptFrom, protectAsOpened } from '../../annotations/keptProtection';
import { invoke } from '../../foundation/bridge';
import type { KeptProtection } from '../../foundation/documentTypes';
import type { ToolScreenApi, ToolScreenProps } from '../../foundation/toolScreen';
import { useTranslation } from '../../i18n/LanguageProvider';
import { rawTitle } from '../../i18n/userText';
import { addRotation, openToolDocument } from '../../document/loading';
import { PagePreview } from '../../viewer/PagePreview';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { moveEntriesTo } from '../shared/cardDrag';
import { toolErrorText } from '../shared/errors';
import { SavedResultLink } from '../shared/SavedResultLink';
import { choosePdfs, isSourcePath, readPdfInput, takeDroppedPdfs, takePdfPaths } from '../shared/toolInputs';
import { ToolHeader } from '../shared/ToolHeader';
import { useCardDrag } from '../shared/useCardDrag';
import { useFilePicker } from '../shared/useFilePicker';
import { useOpenToken } from '../shared/useOpenToken';
import { mergedFileName, mergePdfs, placeSourceRow } from './mergePdfs';
import './merge.css';

export interface MergeItem extends KeptProtection {
  key: string;
  sourceId?: string;
  name: string;
  path?: string;
  bytes: Uint8Array;
  pdf: PDFDocumentProxy;
  rotation: number;
  mergeRotation: number;
  modified: boolean;
}

function destroy(items: readonly MergeItem[]): void {
  for (const item of items) item.pdf.destroy().catch(() => {});
}

const MergeTool = forwardRef<ToolScreenApi, ToolScreenProps>(function MergeTool(props, ref) {
  const { t, tr } = useTranslation();
  const { active, source, busy, beginWork, endWork, onSaved } = props;
  const [items, setItemsState] = useState<MergeItem[]>([]);
  const itemsRef = useRef<MergeItem[]>([]);
  const setItems = (next: MergeItem[]) => {
    itemsRef.current = next;
    setItemsState(next);
  };
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const [saved, setSaved] = useState('');
  const listRef = useRef<HTMLDivElement>(null);

  /** Replaces the list; rows that left it lose their documents, and the saved-result line goes. */
  const changeList = (next: MergeItem[], removed: readonly MergeItem[] = []) => {
    setItems(next);
    destroy(removed.filter((r) => !next.includes(r)));
    setSaved('');
  };

  async function openSourceRow(): Promise<MergeItem | null> {
    if (!source) return null;
    const opened = await openToolDocument(source.bytes);
    return {
      key: crypto.randomUUID(),
      sourceId: source.id,
      name: source.name,
      path: source.path,
      bytes: opened.bytes,
      pdf: opened.pdf,
      rotation: source.rotation,
      mergeRotation: 0,
      modified: source.modified || opened.recovered,
      ...keptFrom(source, opened),
    };
  }

  async function addCurrentDocument(): Promise<void> {
    if (!source || !beginWork()) return;
    setError('');
    setSaved('');
    try {
      const row = await openSourceRow();
      if (row) {
        const placed = placeSourceRow(itemsRef.current, row, source.rotation);
        changeList(placed.list, placed.removed);
      }
    } catch (reason) {
      setError('Cannot add current document: ' + toolErrorText(reason));
    } finally {
      endWork();
    }
  }

  // The current document joins the list when the tools screen was opened on Merge with it.
  useOpenToken(props, () => void addCurrentDocument());

  useEffect(() => () => destroy(itemsRef.current), []);

  async function addRows(make: () => Promise<{ rows: MergeItem[]; failed: string[] }>): Promise<void> {
    if (!beginWork()) return;
    setError('');
    setSaved('');
    try {
      const { rows, failed } = await make();
      if (rows.length > 0) changeList([...itemsRef.current, ...rows]);
      if (failed.length > 0) setError('Could not add these files: ' + failed.join(', '));
    } finally {
      endWork();
    }
  }

  function takePaths(paths: string[]): void {
    if (paths.length === 0) return;
    void addRows(async () => {
      const { added, failed } = await takePdfPaths<MergeItem>(paths, async (path, rows) => {
        if (isSourcePath(source, path)) {
          if (itemsRef.current.some((item) => item.sourceId === source!.id) || rows.some((item) => item.sourceId === source!.id)) return null;
          const row = await openSourceRow();
          return row ? { ...row, rotation: addRotation(source!.rotation, 0) } : null;
        }
        const read = await readPdfInput(path, 'Document.pdf');
        const opened = await openToolDocument(read.bytes);
        return { key: crypto.randomUUID(), name: read.name, path: read.path, bytes: opened.bytes, pdf: opened.pdf, rotation: 0, mergeRotation: 0, modified: opened.recovered, ...keptFrom(undefined, opened) };
      });
      return { rows: added, failed };
    });
  }

  function takeFiles(files: File[]): void {
    if (files.length === 0) return;
    void addRows(async () => {
      const { added, failed } = await takeDroppedPdfs(files, async (file, bytes): Promise<MergeItem> => {
        const opened = await openToolDocument(bytes);
        return { key: `${file.name}:${file.size}:${crypto.randomUUID()}`, name: file.name, bytes: opened.bytes, pdf: opened.pdf, rotation: 0, mergeRotation: 0, modified: opened.recovered, ...keptFrom(undefined, opened) };
      });
      return { rows: added, failed };
    });
  }

  const picker = useFilePicker(takeFiles);

  async function pick(): Promise<void> {
    if (busy) return;
    await choosePdfs(picker, takePaths, (reason) => setError('Unable to add PDFs: ' + toolErrorText(reason)));
  }

  async function save(): Promise<void> {
    const list = itemsRef.current;
    if (list.length < 2 || !beginWork()) return;
    setError('');
    setSaved('');
    setStatus('Merging PDFs…');
    try {
      const merged = await mergePdfs(list, (i) => setStatus(`Merging PDF ${i} / ${list.length}`));
      // The merged file carries pages of protected inputs: it is protected as they were.
      const bytes = await protectAsOpened(merged, jointProtection(list));
      setStatus('Choose where to save the merged PDF…');
      const path = await invoke<string | null>('save_pdf_as', {
        suggestedName: mergedFileName(),
        bytes,
        protectedPaths: list.flatMap((item) => (item.path ? [item.path] : [])),
      });
      if (path) {
        setSaved(path);
        onSaved(path);
      }
    } catch (reason) {
      setError('Merge failed: ' + toolErrorText(reason));
    } finally {
      setStatus('');
      endWork();
    }
  }

  const drag = useCardDrag({
    scroller: listRef,
    enabled: !busy,
    ghostClass: 'merge-drag-ghost',
    autoScroll: { edge: 50, step: 18, perFrame: false },
    begin: (pressed) => [pressed],
    drop: (moved, target) => {
      const list = itemsRef.current;
      const key = list[moved[0]]?.key;
      const next = moveEntriesTo(list, (item) => item.key === key, target);
      if (next.some((item, i) => item !== list[i])) changeList(next);
    },
  });
  // Leaving the screen ends a drag.
  useEffect(() => {
    if (!active) drag.cancel();
  }, [active]); // eslint-disable-line react-hooks/exhaustive-deps

  useImperativeHandle(ref, () => ({ save: () => void save(), pick: () => void pick(), paths: takePaths, files: takeFiles }));

  const rotate = (key: string) =>
    changeList(itemsRef.current.map((item) => (item.key === key ? { ...item, rotation: addRotation(item.rotation, 90), mergeRotation: addRotation(item.mergeRotation, 90) } : item)));
  const remove = (key: string) => {
    const list = itemsRef.current;
    changeList(
      list.filter((item) => item.key !== key),
      list.filter((item) => item.key === key),
    );
  };
  const clear = () => {
    const list = itemsRef.current;
    changeList([], list);
    setError('');
    setStatus('');
  };

  const pages = items.reduce((n, item) => n + item.pdf.numPages, 0);
  const shownStatus = status || (busy && active ? 'Loading PDFs…' : '');
  const dragged = new Set(drag.drag?.moved ?? []);

  return (
    <div className="merge-panel" data-busy={busy ? 'true' : undefined}>
      {picker.input}
      <ToolHeader title="Merge PDF" subtitle="Combine PDFs in the order shown below.">
        <button type="button" className="tool-pick" disabled={busy} onClick={() => void pick()}>
          <FilePlus2 size={16} aria-hidden="true" />
          Add PDFs
        </button>
      </ToolHeader>
      <div className="merge-content tool-content" ref={listRef} aria-label={t('Merge file order')}>
        {items.length === 0 ? (
          tr(<div className="merge-empty">No PDFs added yet.</div>)
        ) : (
          <div className="merge-file-list" role="list">
            {items.map((item, index) => {
              const offset = drag.previewOffset(index);
              const count = item.pdf.numPages;
              const tooltip = `${item.name} · ${count} ${t('pages')}${item.modified ? ` · ${t('Includes unsaved changes')}` : ''}`;
              const classes = ['merge-file'];
              if (dragged.has(index)) classes.push('dragging');
              if (drag.drag?.target === index) classes.push('drop-target');
              return (
                <div
                  key={item.key}
                  role="listitem"
                  className={classes.join(' ')}
                  data-drag-index={index}
                  data-key={item.key}
                  style={offset ? { transform: `translate(${offset.x}px, ${offset.y}px)` } : undefined}
                  onPointerDown={(e) => drag.onPointerDown(e, index)}
                  onLostPointerCapture={drag.onLostPointerCapture}
                  {...rawTitle(tooltip)}
                >
                  <PagePreview
                    className="merge-thumbnail"
                    pdf={item.pdf}
                    rotation={item.rotation}
                    maxWidth={150}
                    maxHeight={170}
                    lazy
                    path={item.modified ? undefined : item.path}
                    bytes={item.modified || !item.path ? undefined : item.bytes}
                  />
                  <div className="merge-file-info">
                    <span className="merge-file-name" data-no-translate>
                      {item.name}
                    </span>
                    <span className="merge-file-pages">
                      {count} {t(count === 1 ? 'page' : 'pages')}
                    </span>
                  </div>
                  <div className="merge-row-actions">
                    <button type="button" title={t('Rotate file clockwise')} aria-label={t('Rotate file clockwise')} disabled={busy} onClick={() => rotate(item.key)}>
                      <RotateCw size={15} />
                    </button>
                    <button type="button" title={t('Remove file')} aria-label={t('Remove file')} disabled={busy} onClick={() => remove(item.key)}>
                      <Trash2 size={15} />
                    </button>
                  </div>
                </div>
              );
            })}
          </div>
        )}
      </div>
      <footer className="merge-footer">
        <div className="tool-footer-status">
          <span className="tool-counts">
            {items.length} {t(items.length === 1 ? 'file' : 'files')} · {pages} {t(pages === 1 ? 'page' : 'pages')}
          </span>
          {tr(<span className="tool-note">Save to a new file to keep your originals.</span>)}
          {shownStatus && <span className="tool-status">{t(shownStatus)}</span>}
          {error && (
            <span className="merge-error" role="alert">
              {t(error)}
            </span>
          )}
          {saved && <SavedResultLink path={saved} busy={busy} onError={setError} />}
        </div>
        <div className="tool-footer-actions">
          <button type="button" className="merge-clear" disabled={busy || items.length === 0} onClick={clear}>
            {t('Clear List')}
          </button>
          <button type="button" className="merge-save" disabled={busy || items.length < 2} onClick={() => void save()}>
            {t('Save Merged PDF')}
          </button>
        </div>
      </footer>
    </div>
  );
});

export default MergeTool;
