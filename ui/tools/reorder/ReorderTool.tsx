// The Reorder screen: the pages of one PDF as cards in output order, moved by dragging or by
// position, reversed, turned and deleted, with a 100-step undo, and saved as a new PDF. Nothing
// changes in the source file or in the open document tab.

import { forwardRef, memo, useEffect, useImperativeHandle, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { ArrowDownUp, FilePlus2, Redo2, RotateCcw, RotateCw, Trash2, Undo2 } from 'lucide-react';
import { protectAsOpened } from '../../annotations/keptProtection';
import { invoke } from '../../foundation/bridge';
import { isPdfName } from '../../foundation/paths';
import type { ToolScreenApi, ToolScreenProps } from '../../foundation/toolScreen';
import { useTranslation } from '../../i18n/LanguageProvider';
import { addRotation } from '../../document/loading';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { toolErrorText } from '../shared/errors';
import { LazyPageThumbnail, ThumbnailRootContext } from '../shared/LazyPageThumbnail';
import { withoutPdfExtension } from '../shared/outputNames';
import { SavedResultLink } from '../shared/SavedResultLink';
import type { SinglePdfDocument } from '../shared/singlePdf';
import { choosePdfs } from '../shared/toolInputs';
import { ToolHeader } from '../shared/ToolHeader';
import { useCardDrag } from '../shared/useCardDrag';
import { useFilePicker } from '../shared/useFilePicker';
import { useSinglePdf } from '../shared/useSinglePdf';
import {
  deletePages,
  emptyHistory,
  initialOrder,
  isInitialOrder,
  moveLimit,
  movePagesTo,
  movePosition,
  recordChange,
  redoChange,
  reversePages,
  rotatePages,
  sameOrder,
  selectedInOrder,
  selectPage,
  undoChange,
  type OrderHistory,
  type PageOrder,
  type PageOrderEntry,
} from './pageOrder';
import { reorderPages } from './reorderPages';
import './reorder.css';

export const SELECT_A_PDF = 'Select a PDF to get started.';

interface ReorderDocument extends SinglePdfDocument {
  /** The bytes handed in, to recognise the same source again. */
  sourceBytes: Uint8Array;
}

/** What the cards share, read through a ref so that card components stay the same between renders. */
interface CardActions {
  select(original: number, additive: boolean, range: boolean): void;
  rotate(original: number): void;
  remove(original: number): void;
  pointerDown(e: ReactPointerEvent<HTMLElement>, index: number): void;
  lostCapture(e: ReactPointerEvent<HTMLElement>): void;
}

interface CardProps {
  entry: PageOrderEntry;
  index: number;
  selected: boolean;
  single: boolean;
  busy: boolean;
  dragging: boolean;
  target: boolean;
  offsetX: number;
  offsetY: number;
  pdf: PDFDocumentProxy;
  viewRotation: number;
  path?: string;
  bytes?: Uint8Array;
  actions: { current: CardActions };
}

const PageCard = memo(function PageCard(props: CardProps) {
  const { t } = useTranslation();
  const { entry, index, selected, single, busy, pdf, actions } = props;
  const classes = ['reorder-card'];
  if (selected) classes.push('selected');
  if (props.dragging) classes.push('dragging');
  if (props.target) classes.push('drop-target');
  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || (e.key !== ' ' && e.key !== 'Enter')) return;
    e.preventDefault();
    actions.current.select(entry.original, e.ctrlKey || e.metaKey, e.shiftKey);
  };
  return (
    <div
      role="option"
      aria-selected={selected}
      tabIndex={0}
      className={classes.join(' ')}
      data-drag-index={index}
      data-original={entry.original}
      style={props.offsetX || props.offsetY ? { transform: `translate(${props.offsetX}px, ${props.offsetY}px)` } : undefined}
      onPointerDown={(e) => actions.current.pointerDown(e, index)}
      onLostPointerCapture={(e) => actions.current.lostCapture(e)}
      onKeyDown={onKeyDown}
    >
      <span className="reorder-position">
        {t('Position')} <span data-no-translate>{index + 1}</span>
      </span>
      <button
        type="button"
        className="reorder-check"
        title={t('Select page')}
        aria-label={t('Select page')}
        aria-pressed={selected}
        disabled={busy}
        onClick={(e) => actions.current.select(entry.original, true, e.shiftKey)}
      />
      <LazyPageThumbnail
        className="reorder-thumb"
        pdf={pdf}
        page={entry.original}
        rotation={addRotation(props.viewRotation, entry.rotation)}
        width={150}
        height={180}
        path={props.path}
        bytes={props.bytes}
      />
      <span className="reorder-original">
        {t('Original page')} <span data-no-translate>{entry.original}</span>
        {entry.rotation !== 0 && <span className="reorder-turn"> · {entry.rotation}°</span>}
      </span>
      <div className="reorder-actions card-actions">
        <button type="button" title={t('Rotate page clockwise')} aria-label={t('Rotate page clockwise')} disabled={busy} onClick={() => actions.current.rotate(entry.original)}>
          <RotateCw size={15} />
        </button>
        <button type="button" title={t('Delete page')} aria-label={t('Delete page')} disabled={busy || single} onClick={() => actions.current.remove(entry.original)}>
          <Trash2 size={15} />
        </button>
      </div>
    </div>
  );
});

function isTyping(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable);
}

const ReorderTool = forwardRef<ToolScreenApi, ToolScreenProps>(function ReorderTool(props, ref) {
  const { t, tr } = useTranslation();
  const { active, busy, beginWork, endWork, onSaved } = props;

  // Order, selection and history change together; one state keeps them consistent.
  const [model, setModelState] = useState<{ list: PageOrder; selection: number[]; anchor: number | null; history: OrderHistory }>({
    list: [],
    selection: [],
    anchor: null,
    history: emptyHistory(),
  });
  const modelRef = useRef(model);
  const setModel = (next: typeof model) => {
    modelRef.current = next;
    setModelState(next);
  };
  const [moveTo, setMoveTo] = useState('1');
  const [error, setError] = useState('');
  const [saved, setSaved] = useState('');
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const [gridRoot, setGridRoot] = useState<HTMLElement | null>(null);
  const gridRef = useRef<HTMLElement | null>(null);

  const { list, selection } = model;

  function begin(): boolean {
    if (!beginWork()) return false;
    drag.cancel();
    setError('');
    setSaved('');
    return true;
  }

  const { doc, docRef, takePaths, takeFiles } = useSinglePdf<ReorderDocument>(props, {
    begin,
    endWork,
    setError,
    make: (opened, input) => ({ ...opened, sourceBytes: input.bytes }),
    taken(loaded, previous) {
      const n = loaded.pdf.numPages;
      // The same document with as many pages as before keeps its order, selection and history.
      if (previous && previous.id === loaded.id && previous.pdf.numPages === n) return;
      setModel({ list: initialOrder(n), selection: [], anchor: null, history: emptyHistory() });
      setMoveTo('1');
    },
    fileId: () => crypto.randomUUID(),
    refusePath: (path) => (isPdfName(path) ? null : SELECT_A_PDF),
    shows: (current, input) => current.id === input.id && current.sourceBytes === input.bytes && current.rotation === input.rotation,
  });
  const pageCount = doc?.pdf.numPages ?? 0;

  const picker = useFilePicker(takeFiles, { multiple: false });

  async function pick(): Promise<void> {
    if (busyRef.current) return;
    await choosePdfs(picker, takePaths, (reason) => setError(toolErrorText(reason)));
  }

  // ---- editing ---------------------------------------------------------------------------------

  /** Commits a new order: kept for undo, redo emptied, the selection limited to pages still listed. */
  function commit(next: PageOrder, extra: { selection?: number[]; anchor?: number | null } = {}): void {
    if (busyRef.current) return;
    const m = modelRef.current;
    if (sameOrder(next, m.list)) return;
    const listed = new Set(next.map((e) => e.original));
    const selection = (extra.selection ?? m.selection).filter((o) => listed.has(o));
    setModel({ list: next, selection, anchor: extra.anchor !== undefined ? extra.anchor : m.anchor, history: recordChange(m.history, m.list) });
    setError('');
    setSaved('');
  }

  function step(direction: 'undo' | 'redo'): void {
    if (busyRef.current) return;
    drag.cancel();
    const m = modelRef.current;
    const result = direction === 'undo' ? undoChange(m.history, m.list) : redoChange(m.history, m.list);
    if (!result) return;
    setModel({ list: result.list, selection: [], anchor: m.anchor, history: result.history });
    setError('');
    setSaved('');
  }

  function select(original: number, additive: boolean, range: boolean): void {
    const m = modelRef.current;
    const next = selectPage(m, m.list, original, additive, range);
    setModel({ ...m, selection: next.selection, anchor: next.anchor });
  }

  function remove(originals: number[]): void {
    if (busyRef.current || originals.length === 0) return;
    try {
      commit(deletePages(modelRef.current.list, originals));
    } catch (reason) {
      setError(toolErrorText(reason));
    }
  }

  const selectAll = () => {
    const m = modelRef.current;
    setModel({ ...m, selection: m.list.map((e) => e.original) });
  };
  const clearSelection = () => setModel({ ...modelRef.current, selection: [] });
  const resetAll = () => {
    const n = docRef.current?.pdf.numPages ?? 0;
    if (busyRef.current) return;
    commit(initialOrder(n), { selection: [], anchor: null });
    setMoveTo('1');
  };

  const drag = useCardDrag({
    scroller: gridRef,
    enabled: !busy,
    ghostClass: 'reorder-ghost',
    autoScroll: { edge: 45, step: 14, perFrame: true },
    begin: (pressed) => {
      const m = modelRef.current;
      const original = m.list[pressed].original;
      const moved = m.selection.includes(original) ? selectedInOrder(m.list, m.selection) : [original];
      setModel({ ...m, selection: moved });
      const at = new Set(moved);
      return m.list.flatMap((entry, i) => (at.has(entry.original) ? [i] : []));
    },
    drop: (moved, target) => {
      const m = modelRef.current;
      commit(
        movePagesTo(
          m.list,
          moved.map((i) => m.list[i].original),
          target,
        ),
      );
    },
    click: (pressed, keys) => {
      const entry = modelRef.current.list[pressed];
      if (entry) select(entry.original, keys.additive, keys.range);
    },
  });

  const cardActions = useRef<CardActions>(null as unknown as CardActions);
  cardActions.current = {
    select,
    rotate: (original) => commit(rotatePages(modelRef.current.list, [original])),
    remove: (original) => remove([original]),
    pointerDown: drag.onPointerDown,
    lostCapture: drag.onLostPointerCapture,
  };

  // Keys while the tool is shown: Delete, Ctrl+A, Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y.
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (document.querySelector('.modal-backdrop') || isTyping(e.target) || !docRef.current) return;
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key.toLowerCase();
      if (e.key === 'Delete' && !mod) {
        e.preventDefault();
        remove(modelRef.current.selection);
      } else if (mod && key === 'a' && !e.shiftKey) {
        e.preventDefault();
        selectAll();
      } else if (mod && key === 'z') {
        e.preventDefault();
        step(e.shiftKey ? 'redo' : 'undo');
      } else if (mod && key === 'y') {
        e.preventDefault();
        step('redo');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (!active) drag.cancel();
  }, [active]); // eslint-disable-line react-hooks/exhaustive-deps

  async function save(): Promise<void> {
    const current = docRef.current;
    const order = modelRef.current.list;
    if (!current || order.length === 0 || !begin()) return;
    try {
      const built = await reorderPages(current.bytes, current.rotation, order);
      const bytes = await protectAsOpened(built, current);
      const path = await invoke<string | null>('save_pdf_as', {
        suggestedName: withoutPdfExtension(current.name) + '-reordered.pdf',
        bytes,
        protectedPaths: current.path ? [current.path] : [],
      });
      if (path) {
        setSaved(path);
        onSaved(path);
      }
    } catch (reason) {
      setError(toolErrorText(reason));
    } finally {
      endWork();
    }
  }

  useImperativeHandle(ref, () => ({ save: () => void save(), pick: () => void pick(), paths: takePaths, files: takeFiles }));

  // ---- rendering -------------------------------------------------------------------------------
  const selectedSet = useMemo(() => new Set(selection), [selection]);
  const ordered = useMemo(() => selectedInOrder(list, selection), [list, selection]);
  const position = movePosition(moveTo, list.length, ordered.length);
  const dragState = drag.drag;
  const movedSet = useMemo(() => new Set(dragState?.moved ?? []), [dragState]);
  const nativePath = doc && !doc.modified && !doc.recovered && doc.path ? doc.path : undefined;
  const edit = !busy && !!doc;

  return (
    <div className="reorder-workspace merge-panel" data-busy={busy ? 'true' : undefined}>
      {picker.input}
      <ToolHeader title="Reorder PDF" subtitle="Drag pages to arrange your document." documentName={doc?.name}>
        <button type="button" className="tool-pick" disabled={busy} onClick={() => void pick()}>
          <FilePlus2 size={16} aria-hidden="true" />
          {doc ? 'Change PDF' : 'Select PDF'}
        </button>
      </ToolHeader>
      {doc && (
        <div className="reorder-toolbar">
          {tr(
            <>
              <button type="button" disabled={!edit} onClick={selectAll}>
                Select all
              </button>
              <button type="button" disabled={!edit || selection.length === 0} onClick={clearSelection}>
                Clear selection
              </button>
            </>,
          )}
          <label className="reorder-move">
            {t('Move selected to… ')}
            <input
              type="number"
              min={1}
              max={moveLimit(list.length, ordered.length)}
              value={moveTo}
              disabled={!edit}
              aria-label={t('Move selected to… ')}
              onChange={(e) => setMoveTo(e.target.value)}
            />
          </label>
          {tr(
            <>
              <button type="button" disabled={!edit || position === null} onClick={() => position !== null && commit(movePagesTo(list, ordered, position - 1))}>
                Move
              </button>
              <button type="button" disabled={!edit || list.length < 2} onClick={() => commit(reversePages(list))}>
                <ArrowDownUp size={15} aria-hidden="true" />
                Reverse order
              </button>
              <button type="button" disabled={!edit || selection.length === 0} onClick={() => commit(rotatePages(list, selection))}>
                <RotateCw size={15} aria-hidden="true" />
                Rotate
              </button>
              <button
                type="button"
                className="reorder-delete"
                title="Delete selected pages"
                aria-label="Delete selected pages"
                disabled={!edit || selection.length === 0 || selection.length >= list.length}
                onClick={() => remove(selection)}
              >
                <Trash2 size={15} />
              </button>
              <div className="reorder-history" role="group" aria-label="Edit history">
                <button type="button" disabled={!edit || model.history.undo.length === 0} onClick={() => step('undo')}>
                  <Undo2 size={15} aria-hidden="true" />
                  Undo
                </button>
                <button type="button" disabled={!edit || model.history.redo.length === 0} onClick={() => step('redo')}>
                  <Redo2 size={15} aria-hidden="true" />
                  Redo
                </button>
                <button type="button" title="Restore all pages, order and rotations to their initial state" disabled={!edit || isInitialOrder(list, pageCount)} onClick={resetAll}>
                  <RotateCcw size={15} aria-hidden="true" />
                  Reset all
                </button>
              </div>
              <span className="reorder-hint">Ctrl / Shift to select multiple pages</span>
            </>,
          )}
        </div>
      )}
      <div
        className="reorder-content tool-content"
        ref={(el) => {
          gridRef.current = el;
          if (el !== gridRoot) setGridRoot(el);
        }}
      >
        {!doc ? (
          tr(<div className="merge-empty">Select a PDF to get started.</div>)
        ) : (
          <>
            <ThumbnailRootContext.Provider value={gridRoot}>
              <div className="reorder-grid" role="listbox" aria-multiselectable="true" aria-label={t('Page order')}>
                {list.map((entry, index) => {
                  const offset = dragState ? drag.previewOffset(index) : null;
                  return (
                    <PageCard
                      key={entry.original}
                      entry={entry}
                      index={index}
                      selected={selectedSet.has(entry.original)}
                      single={list.length === 1}
                      busy={busy}
                      dragging={movedSet.has(index)}
                      target={dragState?.target === index}
                      offsetX={offset?.x ?? 0}
                      offsetY={offset?.y ?? 0}
                      pdf={doc.pdf}
                      viewRotation={doc.rotation}
                      path={nativePath}
                      bytes={nativePath ? doc.bytes : undefined}
                      actions={cardActions}
                    />
                  );
                })}
              </div>
            </ThumbnailRootContext.Provider>
            <p className="reorder-output">
              {t('Output order:')} <span data-no-translate>{list.map((e) => e.original).join(' → ')}</span>
            </p>
          </>
        )}
      </div>
      <footer className="merge-footer">
        <div className="tool-footer-status reorder-status">
          <span className="tool-counts">
            {list.length} {t('pages')} · {selection.length} {t('selected')}
          </span>
          {error && (
            <span className="merge-error" role="alert">
              {t(error)}
            </span>
          )}
          {saved && <SavedResultLink path={saved} busy={busy} onError={setError} />}
        </div>
        <button type="button" className="merge-save" disabled={busy || list.length === 0} onClick={() => void save()}>
          {t('Save Reordered PDF')}
        </button>
      </footer>
    </div>
  );
});

export default ReorderTool;
