// The document workspace of window "main": tabs, start-up, opening, closing, shortcuts, drops,
// the operation lock, document changes with undo and redo, and the hand-over to the other screens.

import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { errorText, inShell, invoke, invokeBytes, listenGranted, onCloseRequested, onFileDrop, type ShellFileDrop } from './bridge';
import { DocumentContext, hasPendingChanges, type DocumentContextValue, type DocumentTab, type ToolSource } from './documentTypes';
import { CloseAllDialog, DocumentPropertiesDialog, GoToPageDialog, SaveChangesDialog, type SaveAnswer } from './dialogs';
import { FONT_STATUS_BROWSER, FONT_STATUS_FAILED, FONT_STATUS_LOADING, FONT_STATUS_READY, prepareFontList } from './fonts';
import { nextHistory, type ChangeKind } from './history';
import { HomePage } from './home/HomePage';
import { FilesDialogHost } from './home/FilesDialog';
import { fileMenuItems as buildFileMenuItems } from './file-menu/fileMenuItems';
import { MenuBar, type FileMenuItem, type RibbonTab } from './MenuBar';
import { DropOverlay, Toast } from './overlays';
import { deletePage, extractedName, extractPage } from './pageOperations';
import { browserTabId, extractTabId, fileNameOf, fileTabId, isPdfName, isWindowsPlatform, normalisePath } from './paths';
import { clearRecent, isPinned, readRecentFiles, removeRecent, togglePin, touchRecent, writeRecentFiles, type FileEntry, type RecentFiles } from './recentFiles';
import { Ribbon, type PageToolKind } from './ribbon/Ribbon';
import { rotatePages } from './ribbon/rotatePages';
import { KeyPairing, isEditingKey, isToolHostKey, shortcutFor } from './shortcuts';
import {
  readReaderDefaults,
  readSession,
  readThemePreference,
  readThumbnails,
  removeStoredValue,
  STORAGE_KEYS,
  tryWriteStoredValue,
  type PageLayout,
  type ReaderDefaults,
  type SessionEntry,
  type StoredSessionEntry,
  type ThemePreference,
  type ZoomMode,
} from './storage';
import { TabContextMenu, TabStrip, moveTab } from './TabStrip';
import { effectiveTheme, useDocumentTheme, useSystemDark } from './theme';
import { applyEdits } from '../annotations/applyEdits';
import { AnnotationRibbonContext } from '../annotations/editor/editorContext';
import { useAnnotationEditor } from '../annotations/editor/useAnnotationEditor';
import { useFlattenQuestion } from '../annotations/saving/FlattenQuestion';
import { saveDocument as runSave } from '../annotations/saving/saveDocument';
import { SettingsDialog, type SettingsSection } from '../settings/SettingsDialog';
import { ToolHost, type ToolHostApi } from '../tools/ToolHost';
import { Workspace } from '../viewer/Workspace';
import { viewerControls } from '../viewer/viewerControls';
import { loadPdfDocument } from '../viewer/loading';
import { usePasswordPrompt } from '../viewer/PasswordPrompt';
import { releaseBytes, releaseDocument, releaseDropped, releaseEdits } from '../viewer/release';
import type { PDFDocumentProxy } from '../viewer/pdfjs';

export const APP_VERSION_TEXT = `v${__APP_VERSION__}`;

const HOST_TOOLS = ['merge', 'split', 'compress', 'reorder', 'lock', 'convert', 'zipFile'];
const TOOL_NAMES: Record<string, string> = {
  zipFile: 'ZipFile',
  convert: 'JPG / PNG to PDF',
  lock: 'Lock PDF',
  reorder: 'Reorder',
  compress: 'Compress PDF',
  split: 'Split',
};

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

function modalOpen(): boolean {
  return document.querySelector('.modal-backdrop') !== null;
}

function isEditable(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable;
}

/** A page error shown after a prefix reads "Error: " and its message; a back-end text stays as it came. */
function failureText(reason: unknown): string {
  return reason instanceof Error ? `Error: ${reason.message}` : errorText(reason);
}

interface SaveQuestion {
  name: string;
  resolve: (answer: SaveAnswer) => void;
}

interface CloseMode {
  quit?: boolean;
  install?: boolean;
}

interface ToolHostState {
  shown: boolean;
  source: ToolSource | null;
  openCount: number;
  initialTool: string;
  toolId: string;
}

export function MainApp() {
  const windows = useMemo(() => isWindowsPlatform(), []);
  const prompt = usePasswordPrompt();

  // ---- tabs -------------------------------------------------------------------------------------
  const [tabs, setTabsState] = useState<DocumentTab[]>([]);
  const tabsRef = useRef<DocumentTab[]>([]);
  const setTabs = useCallback((update: (list: DocumentTab[]) => DocumentTab[]) => {
    tabsRef.current = update(tabsRef.current);
    setTabsState(tabsRef.current);
  }, []);
  const [activeId, setActiveState] = useState('');
  const activeRef = useRef('');
  const setActive = useCallback((id: string) => {
    activeRef.current = id;
    setActiveState(id);
  }, []);
  const activeTab = tabs.find((t) => t.id === activeId);

  // ---- window state -----------------------------------------------------------------------------
  const [ribbonTab, setRibbonTab] = useState<RibbonTab>('Home');
  const [busy, setBusyState] = useState(false);
  const lockRef = useRef(false);
  const busyRef = useRef(false);
  const syncBusy = () => setBusyState(lockRef.current || busyRef.current);
  const closingRef = useRef(false);
  const quittingRef = useRef(false);
  const sessionWritingRef = useRef(true);
  const [started, setStarted] = useState(false);
  const startedRef = useRef(false);
  const updateRunningRef = useRef(false);
  const openingRef = useRef(new Set<string>());
  const dropChainRef = useRef<Promise<void>>(Promise.resolve());
  const pendingToolRef = useRef<string | null>(null);
  const pairingRef = useRef(new KeyPairing());

  const [toolHost, setToolHostState] = useState<ToolHostState>({ shown: false, source: null, openCount: 0, initialTool: 'Merge', toolId: 'merge' });
  const toolHostRef = useRef(toolHost);
  const setToolHost = (update: (s: ToolHostState) => ToolHostState) => {
    toolHostRef.current = update(toolHostRef.current);
    setToolHostState(toolHostRef.current);
  };
  const toolHostApi = useRef<ToolHostApi | null>(null);
  const [toolHostBusy, setToolHostBusy] = useState(false);
  const [pageToolKind, setPageToolKind] = useState<PageToolKind>('delete');
  const [highlighted, setHighlighted] = useState<string | null>(null);


  // Preferences.
  const systemDark = useSystemDark();
  const [themePref, setThemePref] = useState<ThemePreference>(() => readThemePreference());
  const [readerDefaults, setReaderDefaults] = useState<ReaderDefaults>(() => readReaderDefaults());
  const readerDefaultsRef = useRef(readerDefaults);
  readerDefaultsRef.current = readerDefaults;
  const [thumbnails, setThumbnails] = useState(() => readThumbnails());
  const [recent, setRecent] = useState<RecentFiles>(() => readRecentFiles(undefined, windows));
  const recentRef = useRef(recent);
  const [fonts, setFonts] = useState<string[]>([]);
  const [fontStatus, setFontStatus] = useState(inShell() ? FONT_STATUS_LOADING : FONT_STATUS_BROWSER);

  // Editor state, shared with the viewer, the annotation overlay and the ribbon.
  const editor = useAnnotationEditor({ busy, fonts, fontStatus, hasDocument: !!activeTab });
  const { tool: editorTool, highlightMode, style, selected, setSelected, signature, draftRef } = editor;
  const flattenQuestion = useFlattenQuestion();

  // Dialogs and notices.
  const [saveQuestion, setSaveQuestion] = useState<SaveQuestion | null>(null);
  const [closeAllOpen, setCloseAllOpen] = useState(false);
  const [goToOpen, setGoToOpen] = useState(false);
  const [propertiesOpen, setPropertiesOpen] = useState(false);
  const [tabMenu, setTabMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [settingsSection, setSettingsSection] = useState<SettingsSection | null>(null);
  const [toast, setToast] = useState('');
  const [dropOverlay, setDropOverlay] = useState(false);
  const dropDecisionRef = useRef(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const theme = effectiveTheme(themePref, systemDark);
  useDocumentTheme(theme);

  const announce = useCallback((text: string) => setToast(text), []);

  // ---- preferences written as JSON whenever they change -----------------------------------------
  useEffect(() => void tryWriteStoredValue(STORAGE_KEYS.theme, themePref), [themePref]);
  useEffect(() => void tryWriteStoredValue(STORAGE_KEYS.thumbnails, thumbnails), [thumbnails]);
  useEffect(() => void tryWriteStoredValue(STORAGE_KEYS.readerDefaults, readerDefaults), [readerDefaults]);

  const updateRecent = useCallback(
    (change: (files: RecentFiles) => RecentFiles) => {
      const next = change(recentRef.current);
      recentRef.current = next;
      setRecent(next);
      try {
        writeRecentFiles(next);
      } catch (error) {
        announce(errorText(error));
      }
    },
    [announce],
  );
  useEffect(() => {
    try {
      writeRecentFiles(recentRef.current);
    } catch (error) {
      announce(errorText(error));
    }
  }, [announce]);
  const touchFile = (entry: FileEntry) => updateRecent((f) => touchRecent(f, entry, windows));

  // ---- lock and busy flag -----------------------------------------------------------------------
  const takeBoth = () => {
    if (lockRef.current || busyRef.current) return false;
    lockRef.current = true;
    busyRef.current = true;
    syncBusy();
    return true;
  };
  const releaseBoth = () => {
    lockRef.current = false;
    busyRef.current = false;
    syncBusy();
  };
  const takeBusy = () => {
    if (busyRef.current) return false;
    busyRef.current = true;
    syncBusy();
    return true;
  };
  const releaseBusy = () => {
    busyRef.current = false;
    syncBusy();
  };
  const isBusy = () => lockRef.current || busyRef.current;

  // ---- session ----------------------------------------------------------------------------------
  const sessionEntries = (rotationZero = false): SessionEntry[] =>
    tabsRef.current
      .filter((t) => t.path)
      .map((t) => ({ path: t.path!, page: t.page, zoom: t.zoom, mode: t.mode, rotation: rotationZero ? 0 : t.rotation, layout: t.layout }));
  const writeSession = (rotationZero = false) => void tryWriteStoredValue(STORAGE_KEYS.session, sessionEntries(rotationZero));

  useEffect(() => {
    if (!startedRef.current || quittingRef.current || !sessionWritingRef.current) return;
    const timer = setTimeout(() => {
      if (startedRef.current && !quittingRef.current && sessionWritingRef.current) writeSession();
    }, 250);
    return () => clearTimeout(timer);
  }, [tabs, started]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- release of what no tab holds any more ----------------------------------------------------
  const heldRef = useRef({ docs: new Set<PDFDocumentProxy>(), bytes: new Set<Uint8Array>(), edits: new Set<object>() });
  useEffect(() => {
    const held = {
      docs: new Set(tabs.map((t) => t.pdf)),
      bytes: new Set(tabs.map((t) => t.bytes)),
      edits: new Set(tabs.flatMap((t) => (t.edits ? [t.edits as object] : []))),
    };
    releaseDropped(heldRef.current.docs, held.docs, releaseDocument);
    releaseDropped(heldRef.current.bytes, held.bytes, releaseBytes);
    releaseDropped(heldRef.current.edits, held.edits, releaseEdits);
    heldRef.current = held;
  }, [tabs]);
  useEffect(
    () => () => {
      heldRef.current.docs.forEach(releaseDocument);
    },
    [],
  );

  // ---- activation, tool host --------------------------------------------------------------------
  const hideToolHost = () => setToolHost((s) => (s.shown ? { ...s, shown: false } : s));
  const activate = (id: string) => setActive(id);

  useEffect(() => {
    setSelected(null);
    if (activeId && pendingToolRef.current) {
      const id = pendingToolRef.current;
      pendingToolRef.current = null;
      chooseTool(id);
    }
  }, [activeId]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- opening ----------------------------------------------------------------------------------
  const newTab = (id: string, name: string, opened: { pdf: PDFDocumentProxy; bytes: Uint8Array; recovered: boolean; openPassword?: string }, path?: string, entry?: StoredSessionEntry): DocumentTab => {
    const defaults = readerDefaultsRef.current;
    return {
      id,
      name,
      path,
      pdf: opened.pdf,
      bytes: opened.bytes,
      openPassword: opened.openPassword,
      page: clamp(entry?.page ?? 1, 1, opened.pdf.numPages),
      zoom: entry?.zoom ?? 1,
      mode: entry?.mode ?? defaults.mode,
      rotation: entry?.rotation ?? 0,
      layout: entry?.layout ?? defaults.layout,
      undoStack: [],
      redoStack: [],
      modified: opened.recovered,
    };
  };

  async function openPdfPaths(paths: string[], entries?: StoredSessionEntry[], givenBytes?: Uint8Array): Promise<void> {
    for (const path of paths) {
      if (typeof path !== 'string' || !isPdfName(path)) continue;
      const key = normalisePath(path, windows);
      const id = fileTabId(path, windows);
      const name = fileNameOf(path, 'Document.pdf', windows);
      const existing = tabsRef.current.find((t) => t.id === id);
      if (existing) {
        activate(id);
        touchFile({ path: existing.path ?? path, name: existing.name });
        continue;
      }
      if (openingRef.current.has(id)) continue;
      openingRef.current.add(id);
      try {
        const bytes = givenBytes ?? (await invokeBytes('read_pdf_path', { path }));
        const opened = await prompt.openDocument(bytes, name);
        if (!opened) continue;
        if (tabsRef.current.some((t) => t.id === id)) {
          releaseDocument(opened.pdf);
        } else {
          const entry = entries?.find((e) => normalisePath(e.path, windows) === key);
          setTabs((list) => [...list, newTab(id, name, opened, path, entry)]);
        }
        activate(id);
        touchFile({ path, name });
        if (opened.recovered) announce('PDF recovered automatically in memory. Use Save As to save a repaired copy.');
      } catch (error) {
        pendingToolRef.current = null;
        console.error(error);
        announce(`Cannot open ${name}. The file may have moved, be damaged, or require a password.`);
      } finally {
        openingRef.current.delete(id);
      }
    }
  }

  async function openBrowserFiles(files: File[]): Promise<void> {
    for (const file of files) {
      if (!isPdfName(file.name)) continue;
      const id = browserTabId(file);
      if (tabsRef.current.some((t) => t.id === id)) {
        activate(id);
        continue;
      }
      if (openingRef.current.has(id)) continue;
      openingRef.current.add(id);
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const opened = await prompt.openDocument(bytes, file.name);
        if (!opened) continue;
        if (tabsRef.current.some((t) => t.id === id)) releaseDocument(opened.pdf);
        else setTabs((list) => [...list, newTab(id, file.name, opened)]);
        activate(id);
        if (opened.recovered) announce('PDF recovered automatically in memory. Use Save As to save a repaired copy.');
      } catch (error) {
        pendingToolRef.current = null;
        console.error(error);
        announce(`Cannot open ${file.name}. The file may be damaged or password-protected.`);
      } finally {
        openingRef.current.delete(id);
      }
    }
  }

  /** Openings from drops run one after another, each after the previous one has ended. */
  const queueOpening = (run: () => Promise<void>) => {
    dropChainRef.current = dropChainRef.current.then(run).catch(() => {});
  };

  async function openDialog(): Promise<void> {
    hideToolHost();
    if (!inShell()) {
      fileInput.current?.click();
      return;
    }
    let paths: unknown;
    try {
      paths = await invoke('pick_pdf_paths');
    } catch {
      pendingToolRef.current = null;
      announce('Unable to open the Windows file picker.');
      return;
    }
    if (!Array.isArray(paths) || paths.length === 0) {
      pendingToolRef.current = null;
      return;
    }
    await openPdfPaths(paths as string[]);
  }

  // ---- document changes -------------------------------------------------------------------------
  async function commitDocumentChange(tab: DocumentTab, bytes: Uint8Array, kind: ChangeKind, page?: number, edits?: DocumentTab['edits']): Promise<void> {
    const pdf = bytes === tab.bytes ? tab.pdf : await loadPdfDocument(bytes);
    let placed = false;
    setTabs((list) =>
      list.map((t) => {
        if (t.id !== tab.id) return t;
        placed = true;
        const stacks = nextHistory({ undoStack: t.undoStack, redoStack: t.redoStack }, { bytes: tab.bytes, edits: tab.edits }, kind);
        return { ...t, pdf, bytes, edits, modified: true, page: clamp(page ?? t.page, 1, pdf.numPages), ...stacks };
      }),
    );
    if (!placed && pdf !== tab.pdf) releaseDocument(pdf);
  }

  async function stepHistory(kind: 'undo' | 'redo'): Promise<void> {
    const tab = tabsRef.current.find((t) => t.id === activeRef.current);
    if (!tab || busyRef.current) return;
    const stack = kind === 'undo' ? tab.undoStack : tab.redoStack;
    const entry = stack[stack.length - 1];
    if (!entry) return;
    setSelected(null);
    takeBusy();
    try {
      await commitDocumentChange(tab, entry.bytes, kind, undefined, entry.edits);
    } catch (error) {
      announce('Undo/Redo failed: ' + failureText(error));
    } finally {
      releaseBusy();
    }
  }

  async function runPageOperation(kind: 'extract' | 'delete'): Promise<void> {
    const tab = tabsRef.current.find((t) => t.id === activeRef.current);
    if (!tab || busyRef.current) return;
    if (kind === 'delete' && tab.pdf.numPages <= 1) {
      announce('Cannot delete the last page.');
      return;
    }
    setSelected(null);
    takeBusy();
    try {
      const bytes = await applyEdits(tab);
      const index = Math.min(tab.page - 1, tab.pdf.numPages - 1);
      if (kind === 'extract') {
        const out = await extractPage(bytes, index);
        const pdf = await loadPdfDocument(out);
        const id = extractTabId(tab.id);
        const extracted: DocumentTab = {
          ...tab,
          id,
          name: extractedName(tab.name, index + 1),
          path: undefined,
          pdf,
          bytes: out,
          edits: undefined,
          page: 1,
          rotation: 0,
          zoom: 1,
          mode: 'manual',
          undoStack: [],
          redoStack: [],
          modified: true,
        };
        setTabs((list) => [...list, extracted]);
        activate(id);
        announce('Page extracted into a new document. Use Save As to save it.');
      } else {
        const out = await deletePage(bytes, index);
        await commitDocumentChange(tab, out.bytes, 'edit', Math.min(tab.page, out.pageCount));
        announce('Document changed in memory. Use Save As to save a copy.');
      }
    } catch (error) {
      announce(`Cannot ${kind} page: ${errorText(error)}. Original file unchanged.`);
    } finally {
      releaseBusy();
    }
  }

  const updateTab = (id: string, change: Partial<Pick<DocumentTab, 'page' | 'zoom' | 'mode' | 'layout' | 'rotation'>>) =>
    setTabs((list) => list.map((t) => (t.id === id ? { ...t, ...change } : t)));

  // ---- saving -----------------------------------------------------------------------------------
  function saveDocument(saveAs = false, tabId?: string): Promise<string | undefined> {
    return runSave(
      {
        windows,
        drafting: () => draftRef.current,
        tabs: () => tabsRef.current,
        activeId: () => activeRef.current,
        setTabs,
        setActive,
        take: takeBoth,
        release: releaseBoth,
        askFlatten: flattenQuestion.ask,
        clearSelection: () => setSelected(null),
        releaseDocument,
        touchRecent: touchFile,
        announce,
        failureText,
      },
      saveAs,
      tabId,
    );
  }

  // ---- closing ----------------------------------------------------------------------------------
  const askSaveChanges = (name: string) => new Promise<SaveAnswer>((resolve) => setSaveQuestion({ name, resolve }));

  async function quitApplication(): Promise<void> {
    removeStoredValue(STORAGE_KEYS.session);
    sessionWritingRef.current = false;
    quittingRef.current = true;
    setCloseAllOpen(false);
    try {
      await invoke('quit_zarvo_pdf');
    } catch (error) {
      quittingRef.current = false;
      sessionWritingRef.current = true;
      // The stored session was removed above; write it back so that a failed quit loses nothing.
      writeSession();
      announce('Unable to close the application: ' + errorText(error));
    }
  }

  async function closeTabs(ids: string[], mode: CloseMode = {}): Promise<boolean> {
    if (draftRef.current) {
      announce('Apply or cancel the annotation before closing.');
      return false;
    }
    if (closingRef.current || lockRef.current || busyRef.current || toolHostApi.current?.isBusy()) return false;
    closingRef.current = true;
    setCloseAllOpen(false);
    try {
      const toClose = new Set(ids);
      for (const id of ids) {
        const tab = tabsRef.current.find((t) => t.id === id);
        if (!tab || !hasPendingChanges(tab)) continue;
        activate(id);
        const answer = await askSaveChanges(tab.name);
        if (answer === 'cancel') return false;
        if (answer === 'save') {
          const savedId = await saveDocument(false, id);
          if (!savedId) return false;
          toClose.add(savedId);
        }
      }
      if (mode.install) {
        writeSession(true);
        sessionWritingRef.current = false;
        try {
          await invoke('install_app_update');
        } catch (error) {
          sessionWritingRef.current = true;
          throw error;
        }
        quittingRef.current = true;
        return true;
      }
      if (mode.quit) {
        await quitApplication();
        return true;
      }
      const wasActive = toClose.has(activeRef.current);
      setTabs((list) => list.filter((t) => !toClose.has(t.id)));
      if (wasActive) setActive(tabsRef.current[0]?.id ?? '');
      return true;
    } finally {
      closingRef.current = false;
    }
  }

  function requestAppClose(): void {
    if (flattenQuestion.pending()) {
      flattenQuestion.cancel();
      return;
    }
    if (updateRunningRef.current) {
      announce('Please wait for the update to finish.');
      return;
    }
    if (editor.closeDialogs()) return;
    if (prompt.pending()) {
      prompt.cancel();
      return;
    }
    if (draftRef.current) {
      announce('Apply or cancel the annotation before closing.');
      return;
    }
    if (closingRef.current || lockRef.current || busyRef.current || toolHostApi.current?.isBusy()) return;
    const all = tabsRef.current.map((t) => t.id);
    if (all.length > 1) setCloseAllOpen(true);
    else void closeTabs(all, { quit: true });
  }

  // ---- tools ------------------------------------------------------------------------------------
  function chooseTool(raw: string): void {
    const id = raw === 'extract' ? 'split' : raw;
    if (draftRef.current) {
      announce('Apply or cancel the annotation first.');
      return;
    }
    if (HOST_TOOLS.includes(id)) {
      if (!takeBoth()) return;
      const tab = tabsRef.current.find((t) => t.id === activeRef.current);
      (async () => {
        try {
          const source: ToolSource | null = tab
            ? { id: tab.id, name: tab.name, path: tab.path, bytes: await applyEdits(tab), rotation: tab.rotation, modified: hasPendingChanges(tab) }
            : null;
          setToast('');
          editor.setTool('hand');
          setToolHost((s) => ({ shown: true, source, openCount: s.openCount + 1, initialTool: TOOL_NAMES[id] ?? 'Merge', toolId: id }));
          setPageToolKind(id);
          setRibbonTab('Pages');
        } catch (error) {
          announce('Unable to prepare PDF: ' + failureText(error));
        } finally {
          releaseBoth();
        }
      })();
      return;
    }
    if (id === 'packZip') {
      editor.setTool('hand');
      setRibbonTab('Files & Mail');
      setHighlighted(null);
      return;
    }
    if (!activeRef.current) {
      pendingToolRef.current = id;
      void openDialog();
      return;
    }
    editor.setTool('hand');
    setHighlighted(id);
    if (id === 'rotate') setRibbonTab('View');
    else if (id === 'sign') setRibbonTab('Sign');
    else if (id === 'edit') setRibbonTab('Home');
    else announce('This tool is not available yet.');
  }

  const toolBack = () => {
    const s = toolHostRef.current;
    setToolHost((t) => ({ ...t, shown: false }));
    setRibbonTab(s.toolId === 'zipFile' ? 'Files & Mail' : 'Home');
    if (s.source && tabsRef.current.some((t) => t.id === s.source!.id)) activate(s.source.id);
  };
  const toolHome = () => {
    setToolHost((t) => ({ ...t, shown: false }));
    setActive('');
    setRibbonTab('Home');
  };

  const print = () => {
    if (!activeRef.current) return;
    if (draftRef.current) {
      announce('Apply or cancel the annotation before printing.');
      return;
    }
    announce('This tool is not available yet.');
  };

  // ---- keyboard ---------------------------------------------------------------------------------
  function onKeyDown(e: KeyboardEvent): void {
    const mod = e.ctrlKey || e.metaKey;
    if (modalOpen()) {
      if (mod && !(isEditable(e.target) && isEditingKey(e))) e.preventDefault();
      return;
    }
    if (toolHostRef.current.shown) {
      if (!isToolHostKey(e)) return;
      e.preventDefault();
      if (pairingRef.current.isTwin(e, performance.now())) return;
      const api = toolHostApi.current;
      if (!api || api.isBusy()) return;
      const key = e.key.toLowerCase();
      if (key === 's') api.save();
      else if (key === 'o') api.pick();
      else if (key === 'w') hideToolHost();
      return;
    }
    const action = shortcutFor(e);
    if (!action) return;
    e.preventDefault();
    if (action === 'nextTab' || action === 'previousTab') e.stopPropagation();
    if (pairingRef.current.isTwin(e, performance.now())) return;
    const list = tabsRef.current;
    const current = activeRef.current;
    switch (action) {
      case 'save':
        void saveDocument(false);
        break;
      case 'saveAs':
        void saveDocument(true);
        break;
      case 'print':
        print();
        break;
      case 'open':
        void openDialog();
        break;
      case 'close':
        if (current) void closeTabs([current]);
        break;
      case 'search':
        viewerControls()?.openSearch();
        break;
      case 'fitPage':
        if (current) updateTab(current, { mode: 'page' });
        break;
      case 'nextTab':
      case 'previousTab': {
        if (list.length === 0) break;
        const at = list.findIndex((t) => t.id === current);
        if (at < 0) activate(list[0].id);
        else activate(list[(at + (action === 'nextTab' ? 1 : -1) + list.length) % list.length].id);
        break;
      }
      case 'goToPage':
        if (list.length > 0 && current) setGoToOpen(true);
        break;
    }
  }

  // ---- file drops -------------------------------------------------------------------------------
  function onShellDrop(drop: ShellFileDrop): void {
    if (toolHostRef.current.shown || modalOpen()) {
      setDropOverlay(false);
      return;
    }
    if (draftRef.current || isBusy()) {
      setDropOverlay(false);
      if (drop.type === 'drop') announce(draftRef.current ? 'Apply or cancel the annotation first.' : 'Please wait for the current operation to finish.');
      return;
    }
    if (drop.type === 'enter') {
      dropDecisionRef.current = drop.paths.some(isPdfName);
      setDropOverlay(dropDecisionRef.current);
    } else if (drop.type === 'over') {
      setDropOverlay(dropDecisionRef.current);
    } else {
      setDropOverlay(false);
      if (drop.type === 'drop') {
        const pdfs = drop.paths.filter(isPdfName);
        if (pdfs.length > 0) queueOpening(() => openPdfPaths(pdfs));
      }
    }
  }

  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer.types).includes('Files');
  const onAppDragOver = (e: DragEvent) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    if (!toolHostRef.current.shown && !draftRef.current && !isBusy() && !modalOpen()) {
      e.dataTransfer.dropEffect = 'copy';
      if (!inShell()) setDropOverlay(true);
    }
  };
  const onAppDragLeave = (e: DragEvent) => {
    const next = e.relatedTarget as Node | null;
    if (!next || !(e.currentTarget as Node).contains(next)) {
      if (!inShell()) setDropOverlay(false);
    }
  };
  const onAppDrop = (e: DragEvent) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    if (!inShell()) setDropOverlay(false);
    if (inShell() || toolHostRef.current.shown || modalOpen()) return;
    if (draftRef.current) return announce('Apply or cancel the annotation first.');
    if (isBusy()) return announce('Please wait for the current operation to finish.');
    const files = Array.from(e.dataTransfer.files).filter((f) => isPdfName(f.name));
    if (files.length > 0) queueOpening(() => openBrowserFiles(files));
  };

  // The handlers of window-level listeners always reach this render's operations.
  const ops = { onKeyDown, onShellDrop, requestAppClose, openPdfPaths };
  const opsRef = useRef(ops);
  opsRef.current = ops;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => opsRef.current.onKeyDown(e);
    const onBlur = () => setDropOverlay(false);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onBlur);
    const offClose = onCloseRequested(() => opsRef.current.requestAppClose());
    const offDrop = onFileDrop((d) => opsRef.current.onShellDrop(d));
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onBlur);
      offClose();
      offDrop();
    };
  }, []);

  // ---- start-up ---------------------------------------------------------------------------------
  useEffect(() => {
    let gone = false;
    let off: (() => void) | null = null;
    (async () => {
      try {
        if (inShell()) {
          // Subscribe before draining the launch queue, so that no path handed over in between is lost.
          off = await listenGranted<string[]>('zarvo-pdf-open-files', (paths) => {
            if (Array.isArray(paths)) void opsRef.current.openPdfPaths(paths);
          });
          if (gone) {
            off();
            return;
          }
          const pending = await invoke<unknown>('take_pending_pdf_paths');
          const session = readSession();
          if (gone) return;
          if (Array.isArray(pending) && pending.length > 0) {
            await opsRef.current.openPdfPaths(pending as string[]);
          } else if (session.length > 0) {
            await opsRef.current.openPdfPaths(
              session.map((e) => e.path),
              session,
            );
          }
        }
      } catch (error) {
        console.error(error);
      }
      if (gone) return;
      startedRef.current = true;
      setStarted(true);
      if (inShell()) {
        invoke<boolean>('has_pending_app_update')
          .then((pendingUpdate) => {
            if (pendingUpdate === true && !gone) setSettingsSection('maintenance');
          })
          .catch(() => {});
      }
    })();
    return () => {
      gone = true;
      off?.();
    };
  }, []);

  useEffect(() => {
    if (!inShell()) return;
    let alive = true;
    invoke('list_system_fonts')
      .then((answer) => {
        if (!alive) return;
        setFonts(prepareFontList(answer));
        setFontStatus(FONT_STATUS_READY);
      })
      .catch((error) => {
        if (alive) setFontStatus(FONT_STATUS_FAILED + errorText(error));
      });
    return () => {
      alive = false;
    };
  }, []);

  // ---- document context -------------------------------------------------------------------------
  const documentContext = useMemo<DocumentContextValue | null>(() => {
    if (!activeTab) return null;
    return {
      bytes: activeTab.bytes,
      pdf: activeTab.pdf,
      edits: activeTab.edits,
      backdropBytes: activeTab.bytes,
      tool: editorTool,
      highlightMode,
      signature,
      style,
      busy,
      draft: editor.setDraft,
      selected,
      select: editor.select,
      commit: editor.commitAnnotations,
    };
  }, [activeTab, editorTool, highlightMode, signature, style, busy, selected]); // eslint-disable-line react-hooks/exhaustive-deps

  editor.environment.current = {
    activeTab: () => tabsRef.current.find((t) => t.id === activeRef.current),
    isBusy,
    closing: () => closingRef.current,
    take: takeBoth,
    release: releaseBoth,
    commitDocumentChange,
    announce,
    failureText,
    setRibbonTab,
  };

  // ---- rendering --------------------------------------------------------------------------------
  const hasDocument = !!activeTab;
  const toolHostShown = toolHost.shown;
  const fileMenuItems: FileMenuItem[] = buildFileMenuItems({
    open: () => void openDialog(),
    save: () => void saveDocument(false),
    saveAs: () => void saveDocument(true),
    print,
    properties: () => setPropertiesOpen(true),
    closeDocument: () => activeRef.current && void closeTabs([activeRef.current]),
    settings: () => setSettingsSection('preferences'),
    exit: requestAppClose,
  });
  const onRotatePages = (direction: 'left' | 'right', scope: 'current' | 'range' | 'all', rangeText: string) =>
    void rotatePages(
      {
        isBusy,
        take: takeBoth,
        release: releaseBoth,
        clearSelection: () => setSelected(null),
        commit: (tab, bytes) => commitDocumentChange(tab, bytes, 'edit'),
        resetViewRotation: (id) => updateTab(id, { rotation: 0 }),
        announce,
      },
      tabsRef.current.find((t) => t.id === activeRef.current),
      direction,
      scope,
      rangeText,
    );

  const onRibbonTab = (tab: RibbonTab) => {
    if (draftRef.current) return announce('Apply or cancel the annotation first.');
    if (toolHostApi.current?.isBusy()) return announce('Please wait for the current operation to finish.');
    hideToolHost();
    setRibbonTab(tab);
    setHighlighted(null);
  };

  const menuTab = tabMenu ? tabs.find((t) => t.id === tabMenu.id) : undefined;
  const ribbonShown = !toolHostShown && !(activeId === '' && ribbonTab === 'Home');

  return (
    <DocumentContext.Provider value={documentContext}>
      <AnnotationRibbonContext.Provider value={editor.ribbon}>
      <div className="app" onDragOver={onAppDragOver} onDragLeave={onAppDragLeave} onDrop={onAppDrop} data-started={started ? 'true' : undefined}>
        <MenuBar
          hidden={toolHostShown}
          ribbonTab={ribbonTab}
          onRibbonTab={onRibbonTab}
          ribbonDisabled={toolHostBusy}
          fileMenuDisabled={toolHostBusy || busy}
          hasDocument={hasDocument}
          items={fileMenuItems}
          activeName={activeTab?.name ?? ''}
        />
        {ribbonShown && (
          <Ribbon
            tab={ribbonTab}
            activeTab={activeTab}
            busy={busy}
            thumbnails={thumbnails}
            pageToolKind={pageToolKind}
            highlighted={highlighted}
            version={APP_VERSION_TEXT}
            fonts={fonts}
            fontStatus={fontStatus}
            onMode={(mode: ZoomMode) => activeTab && updateTab(activeTab.id, { mode })}
            onLayout={(layout: PageLayout) => activeTab && updateTab(activeTab.id, { layout })}
            onThumbnails={setThumbnails}
            onChooseTool={chooseTool}
            onPageToolKind={(kind) => {
              setPageToolKind(kind);
              setHighlighted(kind);
            }}
            onPageOperation={(kind) => void runPageOperation(kind)}
            onUndo={() => void stepHistory('undo')}
            onRedo={() => void stepHistory('redo')}
            editorTool={editorTool}
            onEditorTool={editor.selectEditorTool}
            onRotatePages={onRotatePages}
          />
        )}
        {!toolHostShown && tabs.length > 0 && (
          <TabStrip
            tabs={tabs}
            activeId={activeId}
            onHome={() => {
              hideToolHost();
              setActive('');
              setRibbonTab('Home');
            }}
            onActivate={(id) => {
              hideToolHost();
              activate(id);
            }}
            onClose={(id) => void closeTabs([id])}
            onOpen={() => void openDialog()}
            onMove={(dragged, target) => setTabs((list) => moveTab(list, dragged, target))}
            onContextMenu={(id, x, y) => setTabMenu({ id, x, y })}
          />
        )}
        {!toolHostShown &&
          (activeTab ? (
            <Workspace
              key={activeTab.id}
              tab={activeTab}
              busy={busy}
              thumbnails={thumbnails}
              onThumbnails={setThumbnails}
              updateTab={updateTab}
              setTabs={setTabs}
              announce={announce}
              onUndo={() => void stepHistory('undo')}
              onRedo={() => void stepHistory('redo')}
              onPrint={print}
              onSave={() => void saveDocument(false)}
              onSaveAs={() => void saveDocument(true)}
            />
          ) : (
            <HomePage
              files={recent}
              onOpen={() => void openDialog()}
              onOpenFile={(path) => void openPdfPaths([path])}
              onTogglePin={(path) => updateRecent((f) => togglePin(f, path, windows))}
              onRemove={(path) => updateRecent((f) => removeRecent(f, path, windows))}
              onClearRecent={() => updateRecent(clearRecent)}
              onChooseTool={chooseTool}
            />
          ))}
        <FilesDialogHost
          files={recent}
          onOpenFile={(path) => void openPdfPaths([path])}
          onTogglePin={(path) => updateRecent((f) => togglePin(f, path, windows))}
          onRemove={(path) => updateRecent((f) => removeRecent(f, path, windows))}
        />
        <ToolHost
          ref={toolHostApi}
          shown={toolHostShown}
          initialTool={toolHost.initialTool}
          source={toolHost.source}
          openCount={toolHost.openCount}
          onBusyChange={setToolHostBusy}
          onBack={toolBack}
          onHome={toolHome}
          onSettings={() => setSettingsSection('preferences')}
          announce={announce}
        />
        <input
          ref={fileInput}
          type="file"
          accept=".pdf,application/pdf"
          multiple
          hidden
          onChange={(e) => {
            const files = Array.from(e.target.files ?? []);
            e.target.value = '';
            if (files.length === 0) pendingToolRef.current = null;
            else void openBrowserFiles(files);
          }}
        />
        {tabMenu && menuTab && (
          <TabContextMenu
            x={tabMenu.x}
            y={tabMenu.y}
            hasPath={!!menuTab.path}
            pinned={!!menuTab.path && isPinned(recent, menuTab.path, windows)}
            onTogglePin={() => menuTab.path && updateRecent((f) => togglePin(f, menuTab.path!, windows))}
            onCloseOthers={() => void closeTabs(tabsRef.current.filter((t) => t.id !== menuTab.id).map((t) => t.id))}
            onCloseRight={() => {
              const list = tabsRef.current;
              const at = list.findIndex((t) => t.id === menuTab.id);
              void closeTabs(list.slice(at + 1).map((t) => t.id));
            }}
            onDismiss={() => setTabMenu(null)}
          />
        )}
        {settingsSection !== null && (
          <SettingsDialog
            theme={themePref}
            onTheme={setThemePref}
            defaults={readerDefaults}
            onDefaults={setReaderDefaults}
            onClose={() => setSettingsSection(null)}
            suspended={saveQuestion !== null || flattenQuestion.open}
            initialSection={settingsSection}
          />
        )}
        {goToOpen && activeTab && (
          <GoToPageDialog
            page={activeTab.page}
            count={activeTab.pdf.numPages}
            onCancel={() => setGoToOpen(false)}
            onGo={(n) => {
              const count = activeTab.pdf.numPages;
              if (!Number.isInteger(n) || n < 1 || n > count) {
                announce(`Enter a page between 1 and ${count}`);
                return;
              }
              updateTab(activeTab.id, { page: n });
              setGoToOpen(false);
            }}
          />
        )}
        {propertiesOpen && activeTab && <DocumentPropertiesDialog tab={activeTab} onClose={() => setPropertiesOpen(false)} />}
        {closeAllOpen && (
          <CloseAllDialog
            onCancel={() => setCloseAllOpen(false)}
            onCloseAll={() => void closeTabs(tabsRef.current.map((t) => t.id), { quit: true })}
          />
        )}
        {saveQuestion && (
          <SaveChangesDialog
            name={saveQuestion.name}
            onAnswer={(answer) => {
              setSaveQuestion(null);
              saveQuestion.resolve(answer);
            }}
          />
        )}
        {prompt.dialog}
        {editor.dialogs}
        {flattenQuestion.dialog}
        {dropOverlay && !toolHostShown && <DropOverlay />}
        <Toast text={toast} onClose={() => setToast('')} toolStyle={toolHostShown} />
      </div>
      </AnnotationRibbonContext.Provider>
    </DocumentContext.Provider>
  );
}

