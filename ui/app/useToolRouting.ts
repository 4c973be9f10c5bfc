// Choosing a tool (`chooseTool`) from the tool strips and the ribbon, by the tool catalogue: a
// screen of the tools host gets the active document, a ribbon tool selects its ribbon tab, and a
// tool chosen without a document waits for the next opened one. Also the tools host's state and
// its way back.

import { useEffect, useRef, useState, type MutableRefObject } from 'react';
import { hasPendingChanges, sealedBytesOf, type EditorTool, type ToolSource } from '../foundation/documentTypes';
import type { OperationLock } from '../foundation/operationLock';
import type { RibbonTab } from '../foundation/ribbonTabs';
import type { ToolEntry } from '../foundation/toolEntry';
import type { ToolHostApi } from '../foundation/toolHost';
import { applyEdits } from '../annotations/applyEdits';
import { screenEntryFor, toolEntry, TOOL_CATALOGUE } from '../catalogue/toolCatalogue';
import { failureText } from './useDocumentChanges';
import type { TabsApi } from './useTabs';

export type PageToolKind = 'delete' | 'extract' | string;

interface ToolHostState {
  shown: boolean;
  source: ToolSource | null;
  openCount: number;
  initialTool: string;
  toolId: string;
}

export interface ToolRoutingDeps {
  tabs: TabsApi;
  lock: OperationLock;
  drafting: MutableRefObject<boolean>;
  /** The tool chosen without a document, chosen again when a tab becomes active. */
  pendingTool: MutableRefObject<string | null>;
  announce: (text: string) => void;
  setEditorTool: (tool: EditorTool) => void;
  setRibbonTab: (tab: RibbonTab) => void;
  /** Always the current render's open dialog. */
  openDialog: MutableRefObject<() => Promise<void>>;
}

export function useToolRouting({ tabs, lock, drafting, pendingTool, announce, setEditorTool, setRibbonTab, openDialog }: ToolRoutingDeps) {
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
  const { activeId, activeRef, currentTab, decidedTab, setActive, tabsRef } = tabs;

  const hideToolHost = () => setToolHost((s) => (s.shown ? { ...s, shown: false } : s));

  function chooseTool(raw: string): void {
    const id = raw === 'extract' ? 'split' : raw;
    if (drafting.current) {
      announce('Apply or cancel the annotation first.');
      return;
    }
    const entry = toolEntry(id);
    const screen = screenEntryFor(id);
    if (screen) {
      if (!lock.take()) return;
      const shown = currentTab();
      (async () => {
        try {
          // The screen gets the document as its pages were decided.
          const tab = shown?.deciding ? await decidedTab(shown.id) : shown;
          const source: ToolSource | null = tab
            ? {
                id: tab.id,
                name: tab.name,
                path: tab.path,
                bytes: await applyEdits(tab),
                rotation: tab.rotation,
                modified: hasPendingChanges(tab),
                openPassword: tab.openPassword,
                ownerPermissions: tab.ownerPermissions,
                sealedBytes: sealedBytesOf(tab),
              }
            : null;
          announce('');
          setEditorTool('hand');
          setToolHost((s) => ({ shown: true, source, openCount: s.openCount + 1, initialTool: screen.label, toolId: id }));
          setPageToolKind(id);
          setRibbonTab('Pages');
        } catch (error) {
          announce('Unable to prepare PDF: ' + failureText(error));
        } finally {
          lock.release();
        }
      })();
      return;
    }
    if (entry?.opens.kind === 'ribbon' && !entry.needsDocument) {
      setEditorTool('hand');
      setRibbonTab(entry.opens.tab);
      setHighlighted(null);
      return;
    }
    if (!activeRef.current) {
      pendingTool.current = id;
      void openDialog.current();
      return;
    }
    setEditorTool('hand');
    setHighlighted(id);
    if (entry?.opens.kind === 'ribbon') setRibbonTab(entry.opens.tab);
    else if (entry?.opens.kind === 'pageTool') {
      // A page tool's action is in the Pages tab's settings group.
      setPageToolKind(entry.id);
      setRibbonTab('Pages');
    }
  }

  /** A ribbon button of a catalogue tool: a page tool becomes the Pages tab's current kind; any other is chosen. */
  function openRibbonTool(entry: ToolEntry): void {
    if (entry.opens.kind === 'pageTool') {
      setPageToolKind(entry.id);
      setHighlighted(entry.id);
    } else {
      chooseTool(entry.id);
    }
  }

  // A tool chosen without a document runs once a tab becomes active.
  useEffect(() => {
    if (activeId && pendingTool.current) {
      const id = pendingTool.current;
      pendingTool.current = null;
      chooseTool(id);
    }
  }, [activeId]); // eslint-disable-line react-hooks/exhaustive-deps

  /** Back to the document: the source tab again when it still exists. */
  const toolBack = () => {
    const s = toolHostRef.current;
    setToolHost((t) => ({ ...t, shown: false }));
    setRibbonTab(s.toolId === 'zipFile' ? 'Files & Mail' : 'Home');
    if (s.source && tabsRef.current.some((t) => t.id === s.source!.id)) setActive(s.source.id);
  };
  const toolHome = () => {
    setToolHost((t) => ({ ...t, shown: false }));
    setActive('');
    setRibbonTab('Home');
  };

  return {
    toolHost,
    toolHostShown: () => toolHostRef.current.shown,
    toolHostApi,
    toolHostBusy,
    setToolHostBusy,
    hideToolHost,
    chooseTool,
    openRibbonTool,
    toolBack,
    toolHome,
    pageToolKind,
    highlighted,
    setHighlighted,
    tools: TOOL_CATALOGUE,
  };
}

export type ToolRoutingApi = ReturnType<typeof useToolRouting>;
