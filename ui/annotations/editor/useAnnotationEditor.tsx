// The editor state kept by the main window for all tabs: tool, highlight mode, current style,
// selection, the signature waiting to be placed, the draft flag, and the commit of marks into a
// tab's in-memory edits. Also the signature and date dialogs, deselection and Escape.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { DocumentTab, EditorTool, PendingSignature, Selection } from '../../foundation/documentTypes';
import type { ChangeKind } from '../../foundation/history';
import type { RibbonTab } from '../../foundation/ribbonTabs';
import { listPageAnnotations } from '../annotationStore';
import { applyEdits } from '../applyEdits';
import { renderBlurRegions } from '../blur';
import { DEFAULT_ANNOTATION_STYLE, type AnnotationRecord, type AnnotationStyle, type PageEdits } from '../../document/records/model';
import { DateStampDialog } from '../signing/DateStampDialog';
import { SignatureDialog } from '../signing/SignatureDialog';
import { renderTypedSignature } from '../signing/signatures';
import type { AnnotationRibbonValue, HighlightMode } from './editorContext';

/** What the editor needs of the main window; set on every render. */
export interface EditorEnvironment {
  activeTab: () => DocumentTab | undefined;
  /** The operation lock or the busy flag is held. */
  isBusy: () => boolean;
  closing: () => boolean;
  /** Takes the lock and the busy flag; false when either is held. */
  take: () => boolean;
  release: () => void;
  commitDocumentChange: (tab: DocumentTab, bytes: Uint8Array, kind: ChangeKind, page?: number, edits?: PageEdits) => Promise<void>;
  announce: (text: string) => void;
  failureText: (reason: unknown) => string;
  setRibbonTab: (tab: RibbonTab) => void;
}

export const HIGHLIGHT_COLOUR = '#ffdc00';
const BLUR_PRESETS = [2, 3, 5];

/** Presses on these keep the selection. */
const KEEPS_SELECTION = '.annotation-hit, .annotation-actions, .annotation-resize, .line-endpoint, .annotation-dialog, .zarvo-ribbon';

function modalOpen(): boolean {
  return document.querySelector('.modal-backdrop') !== null;
}

export function useAnnotationEditor({ busy, fonts, fontStatus, hasDocument }: { busy: boolean; fonts: string[]; fontStatus: string; hasDocument: boolean }) {
  const environment = useRef<EditorEnvironment | null>(null);
  const env = () => environment.current!;

  const [tool, setToolState] = useState<EditorTool>('hand');
  const toolRef = useRef<EditorTool>('hand');
  const setTool = useCallback((next: EditorTool) => {
    toolRef.current = next;
    setToolState(next);
  }, []);
  const [highlightMode, setHighlightMode] = useState<HighlightMode>('text');
  const [style, setStyleState] = useState<AnnotationStyle>(DEFAULT_ANNOTATION_STYLE);
  const styleRef = useRef(style);
  const setStyle = useCallback((update: AnnotationStyle | ((s: AnnotationStyle) => AnnotationStyle)) => {
    styleRef.current = typeof update === 'function' ? update(styleRef.current) : update;
    setStyleState(styleRef.current);
  }, []);
  const [selected, setSelectedState] = useState<Selection | null>(null);
  const selectedRef = useRef<Selection | null>(null);
  const setSelected = useCallback((next: Selection | null) => {
    selectedRef.current = next;
    setSelectedState(next);
  }, []);
  const [signature, setSignature] = useState<PendingSignature | null>(null);
  const [dialog, setDialog] = useState<'signature' | 'date' | null>(null);

  // The draft flag: true while any overlay shows its edit dialog (as a ref for handlers, and as
  // state for what the window shows disabled meanwhile).
  const draftRef = useRef(false);
  const drafts = useRef(0);
  const [drafting, setDrafting] = useState(false);
  const setDraft = useCallback((drafting: boolean) => {
    drafts.current = Math.max(0, drafts.current + (drafting ? 1 : -1));
    draftRef.current = drafts.current > 0;
    setDrafting(draftRef.current);
  }, []);

  /** Selects a record (its style becomes the current style), or clears the selection. */
  const select = useCallback(
    (page: number, item?: AnnotationRecord) => {
      if (!item) return setSelected(null);
      setSelected({ page, item });
      setStyle(item.style);
    },
    [setSelected, setStyle],
  );

  const commitAnnotations = useCallback(
    async (page: number, records: AnnotationRecord[], removedIds: string[] = []): Promise<boolean> => {
      const e = env();
      const tab = e.activeTab();
      if (!tab || e.isBusy() || e.closing()) return false;
      if (!e.take()) return false;
      try {
        let committed = records;
        if (committed.some((r) => r.kind === 'blur')) committed = await renderBlurRegions(await applyEdits(tab), page, committed, tab.rotation);
        const current = tab.edits?.[page] ?? (await listPageAnnotations(tab.pdf, tab.bytes, page));
        const dropped = new Set([...removedIds, ...committed.map((r) => r.id)]);
        const list = [...current.filter((r) => !dropped.has(r.id)), ...committed];
        await e.commitDocumentChange(tab, tab.bytes, 'edit', undefined, { ...(tab.edits ?? {}), [page]: list });
        if (committed.some((r) => r.kind === 'signature')) {
          setTool('hand');
          setSignature(null);
        }
        if (removedIds.length > 0) setSelected(null);
        else if (committed.length === 1) select(page, committed[0]);
        return true;
      } catch (error) {
        console.error(error);
        e.announce('Annotation could not be applied: ' + e.failureText(error));
        return false;
      } finally {
        e.release();
      }
    },
    [select, setSelected, setTool],
  );

  const commitRef = useRef(commitAnnotations);
  commitRef.current = commitAnnotations;

  const selectEditorTool = useCallback(
    (next: EditorTool) => {
      setTool(next);
      setSelected(null);
      if (next === 'blur' && !BLUR_PRESETS.includes(styleRef.current.blur)) setStyle((s) => ({ ...s, blur: 2 }));
      if (next === 'highlight') setStyle((s) => ({ ...s, color: HIGHLIGHT_COLOUR }));
    },
    [setSelected, setStyle, setTool],
  );

  const applyStyleChange = useCallback(
    (change: Partial<AnnotationStyle>) => {
      setStyle((s) => ({ ...s, ...change }));
      const chosen = selectedRef.current;
      if (chosen && !env().isBusy()) {
        void commitAnnotations(chosen.page, [{ ...chosen.item, style: { ...chosen.item.style, ...change } }]);
      }
    },
    [commitAnnotations, setStyle],
  );

  const chooseHighlightMode = useCallback(
    (mode: HighlightMode) => {
      setHighlightMode(mode);
      selectEditorTool('highlight');
    },
    [selectEditorTool],
  );

  /** Ends a selection: no selection, the hand tool, no text selected. */
  const deselect = useCallback(() => {
    setSelected(null);
    setTool('hand');
    window.getSelection()?.removeAllRanges();
  }, [setSelected, setTool]);

  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      if (e.button !== 0 || !selectedRef.current || draftRef.current) return;
      const target = e.target as Element | null;
      if (target?.closest?.(KEEPS_SELECTION)) return;
      deselect();
      if (target?.closest?.('.annotation-layer')) e.stopPropagation();
    };
    const onKey = (e: KeyboardEvent) => {
      if (modalOpen() || draftRef.current) return;
      const chosen = selectedRef.current;
      const typing = (e.target as HTMLElement | null)?.closest?.('input, textarea, select, [contenteditable]');
      if ((e.key === 'Delete' || e.key === 'Backspace') && chosen && !typing && !e.ctrlKey && !e.metaKey && !e.altKey) {
        e.preventDefault();
        void commitRef.current(chosen.page, [], [chosen.item.id]);
        return;
      }
      if (e.key !== 'Escape') return;
      if (toolRef.current === 'signature') {
        setTool('hand');
        setSignature(null);
      } else if (selectedRef.current) {
        deselect();
      }
    };
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [deselect, setTool]);

  const openDialog = useCallback(
    (which: 'signature' | 'date') => {
      setTool('hand');
      setSelected(null);
      setDialog(which);
    },
    [setSelected, setTool],
  );

  const placeSignature = useCallback(
    (pending: PendingSignature) => {
      setSignature(pending);
      setDialog(null);
      setSelected(null);
      setTool('signature');
    },
    [setSelected, setTool],
  );

  const stampDate = useCallback(
    async (text: string) => {
      try {
        const image = await renderTypedSignature(text, 'Tahoma', '#111111');
        placeSignature({ id: crypto.randomUUID(), name: text, ...image });
      } catch (error) {
        env().announce('Error: ' + (error instanceof Error ? error.message : String(error)));
      }
    },
    [placeSignature],
  );

  const dialogs =
    dialog === 'signature' ? (
      <SignatureDialog fonts={fonts} onClose={() => setDialog(null)} onUse={placeSignature} />
    ) : dialog === 'date' ? (
      <DateStampDialog
        onClose={() => setDialog(null)}
        onUse={(text) => {
          setDialog(null);
          void stampDate(text);
        }}
      />
    ) : null;

  /** The close routine's step for these dialogs: closes one when open and answers true. */
  const closeDialogs = useCallback(() => {
    if (dialog === null) return false;
    setDialog(null);
    return true;
  }, [dialog]);

  const ribbon = useMemo<AnnotationRibbonValue>(
    () => ({
      tool,
      highlightMode,
      style,
      selected,
      busy,
      hasDocument,
      fonts,
      fontStatus,
      selectEditorTool,
      applyStyleChange,
      chooseHighlightMode,
      openSignatureDialog: () => openDialog('signature'),
      openDateDialog: () => openDialog('date'),
      chooseTextFromSign: () => {
        env().setRibbonTab('Home');
        selectEditorTool('text');
      },
    }),
    [tool, highlightMode, style, selected, busy, hasDocument, fonts, fontStatus, selectEditorTool, applyStyleChange, chooseHighlightMode, openDialog],
  );

  return {
    environment,
    tool,
    setTool,
    highlightMode,
    style,
    setStyle,
    selected,
    setSelected,
    select,
    signature,
    draftRef,
    drafting,
    setDraft,
    commitAnnotations,
    selectEditorTool,
    applyStyleChange,
    dialogs,
    closeDialogs,
    ribbon,
  };
}
