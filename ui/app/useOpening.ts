// Opening documents: by path (command line, second launch, open dialog, drops in the shell, recent
// files, session restore), from browser files (drops outside the shell, the hidden file field),
// with the password prompt and repair of the viewer. A path or file being opened is not opened a
// second time at once, and an existing tab is activated instead of opening a second one.

import { startTransition, useRef, useState, type ChangeEvent, type MutableRefObject } from 'react';
import { inShell, invoke, invokeBytes } from '../foundation/bridge';
import { inTurn } from '../foundation/inTurn';
import type { DocumentTab } from '../foundation/documentTypes';
import type { FileEntry } from '../foundation/recentFiles';
import { browserTabId, fileNameOf, fileTabId, isPdfName, normalisePath } from '../foundation/paths';
import type { StoredSessionEntry } from '../foundation/storage';
import { usePasswordPrompt } from '../viewer/PasswordPrompt';
import { releaseDocument } from '../document/release';
import { attachNativeReader, closeReaderHandle, openNativeReader } from '../viewer/native/readerSessions';
import { mayKeepSession, type ReaderHandle } from '../viewer/native/readerHandle';
import type { TabsApi } from './useTabs';
import { takeStartedRead } from './earlyStartup';
import type { PDFDocumentProxy } from '../document/pdfjs';
import { timeLimit } from '../document/timeLimits';
import { pauseDrawingForOpening, type DrawingPause } from '../viewer/drawingPause';
import { firstDrawn, whenFirstDrawn } from '../viewer/firstDrawing';
import { decidePages, type OpenedDocument } from '../document/loading';
import { clamp } from './useTabs';

export interface OpeningDeps {
  tabs: TabsApi;
  windows: boolean;
  announce: (text: string) => void;
  touchRecent: (entry: FileEntry) => void;
  hideToolHost: () => void;
  /** The tool chosen without a document; a cancelled or failed opening drops it. */
  pendingTool: MutableRefObject<string | null>;
}

const LATE_SESSION_CLOSE_MS = 100;
/** The longest a document's page decision waits for its first page to be drawn. */
const FIRST_DRAWING_MS = 4000;
const RECOVERED = 'PDF recovered automatically in memory. Use Save As to save a repaired copy.';

interface Probe {
  session: Promise<ReaderHandle | null>;
  settled: boolean;
  /** The opening may attach the session (false once the file and its first page are known to be small). */
  wanted: boolean;
}

/** The area of page 1 in points (0 when it cannot be read). */
async function pageArea(pdf: PDFDocumentProxy): Promise<number> {
  try {
    const [x0, y0, x1, y1] = (await pdf.getPage(1)).view;
    return Math.abs((x1 - x0) * (y1 - y0));
  } catch {
    return 0;
  }
}

function watchProbe(session: Promise<ReaderHandle | null>): Probe {
  const probe: Probe = { session: session.catch(() => null), settled: false, wanted: true };
  void probe.session.then(() => {
    probe.settled = true;
  });
  return probe;
}

export function useOpening({ tabs, windows, announce, touchRecent, hideToolHost, pendingTool }: OpeningDeps) {
  const prompt = usePasswordPrompt();
  const openingRef = useRef(new Set<string>());
  // Counts the openings begun, so that a recovery decided late does not announce itself over the
  // notices of a later opening.
  const openingsBegun = useRef(0);
  const [dropTurn] = useState(inTurn);
  const fileInput = useRef<HTMLInputElement>(null);
  const { tabsRef, setTabs, setActive: activate, newTab } = tabs;

  /**
   * Adds a just-opened document's tab and makes it the active one. The workspace it brings (ribbon,
   * tab strip, page stack) is rendered as a transition, in short slices, so the window keeps
   * answering while it is built; the tab list and the active id are current at once for the code.
   * A document whose pages are still to be decided has them decided once its first page is drawn.
   */
  function showNewTab(tab: DocumentTab, opened: OpenedDocument, pause: DrawingPause): DocumentTab {
    // The tabs this one hides will not draw their first page now: their pages are decided at once.
    for (const t of tabsRef.current) if (t.deciding) firstDrawn(t.pdf);
    if (opened.undecided) tab.deciding = decideTabPages(opened, openingsBegun.current);
    else if (opened.recovered) announce(RECOVERED);
    pause.endWhenShown(tab.pdf);
    startTransition(() => {
      setTabs((list) => [...list, tab]);
      activate(tab.id);
    });
    return tab;
  }

  /**
   * Before the next file of the same batch opens, the pages of the tab the last one brought are
   * decided (its first page will not be drawn now), so that the batch's notices come in its order.
   */
  async function decidedBeforeNext(tab: DocumentTab | null): Promise<void> {
    if (!tab?.deciding) return;
    firstDrawn(tab.pdf);
    await tab.deciding;
  }

  /**
   * Decides the pages of a tab shown before they were, once its first page has been drawn. The tab
   * keeps its document when the decision agrees with pdf.js's reading; otherwise, while it still
   * holds the bytes it opened with, it takes the repaired copy (announced as a recovery unless
   * another opening has begun since `begun`). Bytes that a change wrote meanwhile have their pages
   * decided already (pdf-lib wrote them).
   */
  function decideTabPages(opened: OpenedDocument, begun: number): Promise<void> {
    const stillShown = () => tabsRef.current.some((t) => t.deciding === deciding);
    const deciding: Promise<void> = whenFirstDrawn(opened.pdf, FIRST_DRAWING_MS)
      .then(() => (stillShown() ? decidePages(opened) : opened))
      .catch((error) => {
        console.warn('The pages could not be decided; the document stays as pdf.js reads it.', error);
        return opened;
      })
      .then((decided) => {
        let taken = false;
        setTabs((list) =>
          list.map((t) => {
            if (t.deciding !== deciding) return t;
            if (decided.pdf === opened.pdf || t.bytes !== opened.bytes) return { ...t, deciding: undefined };
            taken = true;
            const page = clamp(t.page, 1, decided.pdf.numPages);
            return { ...t, pdf: decided.pdf, bytes: decided.bytes, sealed: undefined, modified: true, page, deciding: undefined };
          }),
        );
        if (taken && openingsBegun.current === begun) announce(RECOVERED);
        else if (!taken && decided.pdf !== opened.pdf) releaseDocument(decided.pdf);
      });
    return deciding;
  }

  async function openPdfPaths(paths: string[], entries?: StoredSessionEntry[], givenBytes?: Uint8Array): Promise<void> {
    let shown: DocumentTab | null = null;
    for (const path of paths) {
      if (typeof path !== 'string' || !isPdfName(path)) continue;
      const key = normalisePath(path, windows);
      const id = fileTabId(path, windows);
      const name = fileNameOf(path, 'Document.pdf', windows);
      const existing = tabsRef.current.find((t) => t.id === id);
      if (existing) {
        activate(id);
        touchRecent({ path: existing.path ?? path, name: existing.name });
        continue;
      }
      if (openingRef.current.has(id)) continue;
      openingRef.current.add(id);
      await decidedBeforeNext(shown);
      shown = null;
      openingsBegun.current++;
      // The pages on screen pause their drawing until the new tab is shown (or the opening ends).
      const pause = pauseDrawingForOpening(timeLimit('loadMs'));
      // The native reader is probed beside the read, so a large file is ready when it is shown;
      // for a file given at start both were started before the window rendered.
      const started = givenBytes === undefined ? takeStartedRead(path) : undefined;
      const probe = givenBytes === undefined ? watchProbe(started?.probe ?? openNativeReader(path)) : null;
      let attached = false;
      try {
        const bytes = givenBytes ?? (await (started?.bytes ?? invokeBytes('read_pdf_path', { path })));
        const opened = await prompt.openDocument(bytes, name);
        if (!opened) continue;
        // The first page waits for the probe only when its session may be kept (a large file or
        // page); any other probe is closed when it answers.
        if (probe) probe.wanted = mayKeepSession(bytes.length, await pageArea(opened.pdf));
        const handle = probe?.wanted ? await probe.session : null;
        if (handle && !opened.recovered && opened.openPassword === undefined && handle.fileBytes === bytes.length) {
          attached = attachNativeReader(opened.pdf, handle);
        }
        if (tabsRef.current.some((t) => t.id === id)) {
          releaseDocument(opened.pdf);
          activate(id);
        } else {
          const entry = entries?.find((e) => normalisePath(e.path, windows) === key);
          shown = showNewTab(newTab(id, name, opened, path, entry), opened, pause);
        }
        touchRecent({ path, name });
      } catch (error) {
        pendingTool.current = null;
        console.error(error);
        announce(`Cannot open ${name}. The file may have moved, be damaged, or require a password.`);
      } finally {
        openingRef.current.delete(id);
        pause.end();
        if (probe && !attached) closeUnattached(probe, id);
      }
    }
  }

  /**
   * A session the opening did not attach is closed: at once when the opening waited for it or did
   * not want it; one that arrives late, 100 ms later unless its tab exists.
   */
  function closeUnattached(probe: Probe, id: string): void {
    const closeAtOnce = probe.settled || !probe.wanted;
    void probe.session.then((handle) => {
      if (!handle) return;
      if (closeAtOnce) closeReaderHandle(handle);
      else
        setTimeout(() => {
          if (!tabsRef.current.some((t) => t.id === id)) closeReaderHandle(handle);
        }, LATE_SESSION_CLOSE_MS);
    });
  }

  async function openBrowserFiles(files: File[]): Promise<void> {
    let shown: DocumentTab | null = null;
    for (const file of files) {
      if (!isPdfName(file.name)) continue;
      const id = browserTabId(file);
      if (tabsRef.current.some((t) => t.id === id)) {
        activate(id);
        continue;
      }
      if (openingRef.current.has(id)) continue;
      openingRef.current.add(id);
      await decidedBeforeNext(shown);
      shown = null;
      openingsBegun.current++;
      const pause = pauseDrawingForOpening(timeLimit('loadMs'));
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const opened = await prompt.openDocument(bytes, file.name);
        if (!opened) continue;
        if (tabsRef.current.some((t) => t.id === id)) {
          releaseDocument(opened.pdf);
          activate(id);
        } else shown = showNewTab(newTab(id, file.name, opened), opened, pause);
      } catch (error) {
        pendingTool.current = null;
        console.error(error);
        announce(`Cannot open ${file.name}. The file may be damaged or password-protected.`);
      } finally {
        openingRef.current.delete(id);
        pause.end();
      }
    }
  }

  /** Openings from drops run one after another, each after the previous one has ended. */
  const queueOpening = (run: () => Promise<void>) => {
    dropTurn(run).catch(() => {});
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
      pendingTool.current = null;
      announce('Unable to open the file picker.');
      return;
    }
    if (!Array.isArray(paths) || paths.length === 0) {
      pendingTool.current = null;
      return;
    }
    await openPdfPaths(paths as string[]);
  }

  /** The hidden file field's choice (outside the desktop shell). */
  const onFileInputChange = (e: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(e.target.files ?? []);
    e.target.value = '';
    if (files.length === 0) pendingTool.current = null;
    else void openBrowserFiles(files);
  };

  return { prompt, openPdfPaths, openBrowserFiles, openDialog, queueOpening, fileInput, onFileInputChange };
}

export type OpeningApi = ReturnType<typeof useOpening>;
