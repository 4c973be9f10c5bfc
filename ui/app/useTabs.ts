// The open documents: the tab list (the tab order), the active tab, new tabs with the reader
// defaults, and the release of every document, byte array and edit map no tab holds any more.

import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import type { DocumentTab } from '../foundation/documentTypes';
import type { ReaderDefaults, StoredSessionEntry } from '../foundation/storage';
import { releaseBytes, releaseDocument, releaseDropped, releaseEdits } from '../document/release';
import type { OpenedDocument } from '../document/loading';
import type { PDFDocumentProxy } from '../document/pdfjs';
import { forgetClosedViews } from '../viewer/viewState';

export const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

export type TabViewChange = Partial<Pick<DocumentTab, 'page' | 'zoom' | 'mode' | 'layout' | 'rotation'>>;

export function useTabs(readerDefaultsRef: MutableRefObject<ReaderDefaults>) {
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

  /** The active tab as it is now (not as of the last render). */
  const currentTab = () => tabsRef.current.find((t) => t.id === activeRef.current);

  /** The tab as it is once its pages are decided (what leaves it waits for them); undefined once closed. */
  const decidedTab = async (id: string): Promise<DocumentTab | undefined> => {
    let waited: Promise<void> | undefined;
    for (;;) {
      const tab = tabsRef.current.find((t) => t.id === id);
      if (!tab?.deciding || tab.deciding === waited) return tab;
      waited = tab.deciding;
      await waited;
    }
  };

  /** The active tab once its pages are decided; undefined when none is active or it was left meanwhile. */
  const decidedCurrentTab = async (): Promise<DocumentTab | undefined> => {
    const id = currentTab()?.id;
    const tab = id === undefined ? undefined : await decidedTab(id);
    return tab && activeRef.current === tab.id ? tab : undefined;
  };

  const updateTab = (id: string, change: TabViewChange) => setTabs((list) => list.map((t) => (t.id === id ? { ...t, ...change } : t)));

  /** A new tab: the session entry's view (page clamped to the document) or the reader defaults. */
  const newTab = (id: string, name: string, opened: OpenedDocument, path?: string, entry?: StoredSessionEntry): DocumentTab => {
    const defaults = readerDefaultsRef.current;
    return {
      id,
      name,
      path,
      pdf: opened.pdf,
      bytes: opened.bytes,
      openPassword: opened.openPassword,
      ownerPermissions: opened.ownerPermissions,
      sealed: opened.sealedBytes ? { plain: opened.bytes, file: opened.sealedBytes } : undefined,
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

  // Whatever no tab references any more is released at once.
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
    forgetClosedViews(new Set(tabs.map((t) => t.id)));
  }, [tabs]);
  useEffect(
    () => () => {
      heldRef.current.docs.forEach(releaseDocument);
    },
    [],
  );

  return { tabs, tabsRef, setTabs, activeId, activeRef, setActive, activeTab, currentTab, decidedTab, decidedCurrentTab, updateTab, newTab };
}

export type TabsApi = ReturnType<typeof useTabs>;
