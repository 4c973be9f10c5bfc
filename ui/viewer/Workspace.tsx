// The workspace of the active tab: thumbnail panel, document controls, search bar and the page view
// with its navigation, zoom and scroll tracking.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { ChevronLeft, ChevronRight, Loader2, PanelLeftOpen, Printer, Redo2, Save, SaveAll, Search, Undo2 } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { onPageRendered } from '../foundation/pageEvents';
import type { DocumentTab } from '../foundation/documentTypes';
import { PageNumberInput } from './PageNumberInput';
import { PageStage } from './PageStage';
import { SearchPanel } from './SearchPanel';
import { ThumbnailPanel } from './ThumbnailPanel';
import { failedStateOf, PAGE_FAILED, renderedStateOf } from './PageCanvas';
import { pageSize } from './pageSize';
import { reconstructDocument } from './repair';
import { DocumentReloadContext } from './documentReload';
import { PageLayersContext, type WorkspaceLayers } from './pageLayers';
import { loadPdfDocument } from '../document/loading';
import { endDocumentWorker, isDocumentStopped, whileAlive } from '../document/pdfjs';
import { secondsText, timeLimit, withinLimit } from '../document/timeLimits';
import { ScrollRootContext } from './scrollRoot';
import { searchDocument, SEARCH_DELAY_MS, type SearchHit } from './textSearch';
import { registerViewer } from './viewerControls';
import { clampZoom, fitScale as fitScaleOf, fitWidthFor, scaleFor, stepZoomLevel } from './zoom';
import { stageBox, type Size } from './geometry';
import { isMounted, useGrowingCount, useMountWindow, type PageRange } from './mountWindow';
import { knownPageSize } from './pageSize';
import { holdRendersForOpening } from './renderQueue';
import { documentShown } from './drawingPause';
import { firstDrawn } from './firstDrawing';
import { keepSearch, keptSearch, type KeptSearch } from './viewState';
import { referenceLine, stageAtLine, stagesIn, useScrollAnchor } from './scrollAnchor';
import { useDocumentEndKeys } from './documentEndKeys';
import { useScrollKeys } from './scrollKeys';
import { afterKeyMotion, keysMoving } from './keyMotion';
import type { PDFDocumentProxy } from '../document/pdfjs';

export const NAVIGATION_TIMEOUT_MS = 15_000;
export const NAVIGATION_FAILED = 'Unable to display the requested page. Please retry.';
export const SEARCH_FAILED = 'Some pages could not be searched.';
const DEFAULT_PAGE: Size = { width: 612, height: 792 };
/** How long at most the other pages and the thumbnails wait for the page being opened. */
const OPENING_HOLD_MS = 4000;
/** The space between page boxes in the stack (the style sheet's gap of .pages-stack). */
const STACK_GAP = 20;

type TabChange = Partial<Pick<DocumentTab, 'page' | 'zoom' | 'mode' | 'layout' | 'rotation'>>;

export interface WorkspaceProps {
  tab: DocumentTab;
  busy: boolean;
  thumbnails: boolean;
  onThumbnails: (shown: boolean) => void;
  /** Changes view fields of a tab. */
  updateTab: (id: string, change: TabChange) => void;
  /** Changes the tab list (repair replaces a tab's document); the updater runs at once. */
  setTabs: (update: (list: DocumentTab[]) => DocumentTab[]) => void;
  announce: (text: string) => void;
  onUndo: () => void;
  onRedo: () => void;
  onPrint: () => void;
  onSave: () => void;
  onSaveAs: () => void;
  /** Print is offered only once printing exists. */
  printAvailable?: boolean;
  /** What the main window lays over the pages, and how a repair writes the tab's edits in. */
  layers: WorkspaceLayers;
}

interface Pending {
  page: number;
  pdf: PDFDocumentProxy;
  timer: number;
}

interface WheelAnchor {
  page: number;
  fx: number;
  fy: number;
  x: number;
  y: number;
  /** Set while the zoom it caused waits for its layout. */
  waiting: boolean;
  scrollLeft: number;
  scrollTop: number;
}

/** The stage nearest to a point, with the point as fractions of its box. */
function stageNear(stages: HTMLElement[], x: number, y: number): { stage: HTMLElement; fx: number; fy: number } | null {
  let best: { stage: HTMLElement; fx: number; fy: number } | null = null;
  let bestDistance = Infinity;
  for (const stage of stages) {
    const r = stage.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    const dx = x < r.left ? r.left - x : x > r.right ? x - r.right : 0;
    const dy = y < r.top ? r.top - y : y > r.bottom ? y - r.bottom : 0;
    const d = Math.hypot(dx, dy);
    if (d < bestDistance) {
      bestDistance = d;
      best = { stage, fx: (x - r.left) / r.width, fy: (y - r.top) / r.height };
      if (d === 0) break;
    }
  }
  return best;
}

/** A page far from the view: a light box of its height, with the scale its stage would have. */
const PageBox = memo(function PageBox({ page, width, height, scale, fitScale }: { page: number; width: number; height: number; scale: number; fitScale?: number }) {
  return <div className="page-stage" data-page={page} data-scale={scale} data-fit-scale={fitScale} style={{ width, height, position: 'relative' }} />;
});

const Stack = memo(function Stack({
  pdf,
  pages,
  current,
  pending,
  scale,
  fitWidth,
  query,
  fallback,
  rotation,
  onRecover,
  backdropBytes,
  single,
  range,
  shown,
}: {
  pdf: PDFDocumentProxy;
  pages: number[];
  current: number;
  pending: number | null;
  scale: number;
  fitWidth?: number;
  query: string;
  fallback: Size;
  rotation: number;
  onRecover: (automatic: boolean) => void;
  backdropBytes: Uint8Array;
  single: boolean;
  range: PageRange;
  /** How many of the pages have their box yet (the rest stand as one block of their height). */
  shown: number;
}) {
  const kept = [current - 1, current, current + 1, pending];
  const boxOf = (n: number) => {
    const size = knownPageSize(pdf, n, rotation);
    const pageScale = fitWidth !== undefined ? fitScaleOf(fitWidth, (size ?? fallback).width) : scale;
    return { size, pageScale, box: stageBox(size ?? fallback, pageScale, false, fitWidth) };
  };
  let rest = null;
  if (!single && shown < pages.length) {
    let height = 0;
    for (let i = shown; i < pages.length; i++) height += boxOf(pages[i]).box.height;
    height += (pages.length - shown - 1) * STACK_GAP;
    rest = <div className="pages-rest" aria-hidden style={{ flex: '0 0 auto', width: boxOf(pages[shown]).box.width, height }} />;
  }
  return (
    <>
      {(single ? pages : pages.slice(0, shown)).map((n) => {
        if (!single && !isMounted(n, range, kept)) {
          // A page far from the view: a light box of its height (its own size once read, else the first page's).
          const { size, pageScale, box } = boxOf(n);
          return <PageBox key={n} page={n} width={box.width} height={box.height} scale={pageScale} fitScale={fitWidth !== undefined && size ? pageScale : undefined} />;
        }
        return (
          <PageStage
            key={n}
            pdf={pdf}
            page={n}
            scale={scale}
            fitWidth={fitWidth}
            query={query}
            width={fallback.width}
            height={fallback.height}
            rotation={rotation}
            eager={n === pending || Math.abs(n - current) <= 1}
            first={n === (pending ?? current)}
            staged={single && n !== current}
            onRecover={onRecover}
            backdropBytes={backdropBytes}
          />
        );
      })}
      {rest}
    </>
  );
});

export function Workspace({ tab, busy, thumbnails, onThumbnails, updateTab, setTabs, announce, onUndo, onRedo, onPrint, onSave, onSaveAs, printAvailable = false, layers }: WorkspaceProps) {
  const { tr } = useTranslation();
  const { pdf, rotation, layout, mode } = tab;
  const count = pdf.numPages;
  // Until the pages are decided the page count is not shown, nor the thumbnails and the other pages'
  // boxes, nor a search.
  const deciding = tab.deciding !== undefined;
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const stackRef = useRef<HTMLDivElement | null>(null);
  const searchInput = useRef<HTMLInputElement>(null);
  const tabRef = useRef(tab);
  tabRef.current = tab;
  const announceRef = useRef(announce);
  announceRef.current = announce;
  const updateTabRef = useRef(updateTab);
  updateTabRef.current = updateTab;

  // ---- sizes ------------------------------------------------------------------------------------
  const [viewport, setViewport] = useState<Size>({ width: 0, height: 0 });
  // The first page's size stands for pages not read yet. Pages and thumbnails are laid out once it
  // is known (or could not be read), so that 2,000 boxes are not laid out twice while opening.
  const [firstPage, setFirstPage] = useState<Size & { pdf: PDFDocumentProxy | null; rotation: number }>(() => {
    const known = knownPageSize(pdf, 1, rotation);
    return known ? { ...known, pdf, rotation } : { ...DEFAULT_PAGE, pdf: null, rotation: 0 };
  });
  useEffect(() => {
    let alive = true;
    pageSize(pdf, 1, rotation)
      .then((s) => alive && setFirstPage({ ...s, pdf, rotation }))
      .catch(() => alive && setFirstPage((old) => ({ ...old, pdf, rotation })));
    return () => {
      alive = false;
    };
  }, [pdf, rotation]);
  const fallback = useMemo(() => ({ width: firstPage.width, height: firstPage.height }), [firstPage.width, firstPage.height]);
  // Laid out from the first size read on; later documents and rotations keep the boxes meanwhile.
  const sized = firstPage.pdf !== null;
  const scale = scaleFor(mode, tab.zoom, viewport, fallback);
  const fitWidth = mode === 'width' ? fitWidthFor(viewport) : undefined;
  const ready = viewport.width > 0 && sized;
  const readyRef = useRef(ready);
  readyRef.current = ready;
  // The page in view stays where it is while boxes are added or resized (continuous layout).
  const recordAnchor = useScrollAnchor(scrollRef, stackRef, ready && layout !== 'single');

  // ---- search -----------------------------------------------------------------------------------
  // The search view the tab left when it was last shown is taken back; its matches are used as
  // they are when they belong to this document and query, and searched again otherwise.
  const [left] = useState(() => keptSearch(tab.id));
  const [searchOpen, setSearchOpen] = useState(left?.open ?? false);
  const [query, setQuery] = useState(left?.query ?? '');
  const [results, setResults] = useState<SearchHit[]>(left?.results ?? []);
  const [searching, setSearching] = useState(false);
  const [selected, setSelected] = useState(left?.selected ?? 0);
  const searchedRef = useRef<{ pdf: PDFDocumentProxy | null; query: string } | null>(left ? { pdf: left.pdf, query: left.query } : null);
  const searchView = useRef<KeptSearch>({ open: searchOpen, query, results, selected, pdf: searchedRef.current?.pdf ?? null });
  searchView.current = { open: searchOpen, query, results, selected, pdf: searchedRef.current?.pdf ?? null };
  useEffect(() => {
    const id = tab.id;
    return () => keepSearch(id, searchView.current);
  }, [tab.id]);
  useEffect(() => {
    const searched = searchedRef.current;
    searchedRef.current = null;
    if (searched && searched.pdf === pdf && searched.query === query && searchOpen) {
      searchedRef.current = searched;
      return;
    }
    if (!searchOpen || query.trim() === '') {
      setResults([]);
      setSearching(false);
      return;
    }
    if (deciding) return;
    let cancelled = false;
    const timer = window.setTimeout(() => {
      setSearching(true);
      // Each page's text has the drawing's time limit; a page past it ends the document's worker.
      const within = <T,>(work: Promise<T>) => {
        const limit = timeLimit('renderMs');
        return withinLimit(whileAlive(pdf, work), limit, `A page's text did not load within ${secondsText(limit)}.`, () => endDocumentWorker(pdf));
      };
      searchDocument(pdf, query, () => cancelled, within)
        .then((hits) => {
          if (cancelled || hits === null) return;
          searchedRef.current = { pdf, query };
          setResults(hits);
          setSelected(0);
        })
        .catch((e) => {
          if (cancelled) return;
          console.warn(e);
          announceRef.current(SEARCH_FAILED);
        })
        .finally(() => {
          if (!cancelled) setSearching(false);
        });
    }, SEARCH_DELAY_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [searchOpen, query, pdf, deciding]);
  const stageQuery = searchOpen ? query.trim() : '';

  // ---- navigation -------------------------------------------------------------------------------
  const pendingRef = useRef<Pending | null>(null);
  const [pendingPage, setPendingPage] = useState<number | null>(null);
  const suppressRef = useRef(false);
  const reportedPage = useRef<number | null>(null);
  const scaleRef = useRef(scale);
  scaleRef.current = scale;

  const setPage = useCallback(
    (page: number) => {
      reportedPage.current = page;
      if (tabRef.current.page !== page) updateTabRef.current(tabRef.current.id, { page });
    },
    [],
  );

  const cancelNavigation = useCallback(() => {
    const p = pendingRef.current;
    if (p) clearTimeout(p.timer);
    pendingRef.current = null;
    setPendingPage(null);
  }, []);

  const stageOf = (page: number): HTMLElement | null => {
    const stages = Array.from(stackRef.current?.querySelectorAll<HTMLElement>(`:scope > .page-stage[data-page="${page}"]`) ?? []);
    return stages[0] ?? null;
  };

  const checkCompletion = useCallback(() => {
    const p = pendingRef.current;
    const t = tabRef.current;
    if (!p || p.pdf !== t.pdf) return;
    const stage = stageOf(p.page);
    const host = stage?.querySelector('.page-render-host');
    // A target page that failed is shown too: with its error box.
    const state = failedStateOf(host) ?? renderedStateOf(host);
    if (!stage || !state || state.pdf !== p.pdf || state.rotation !== t.rotation) return;
    const fit = stage.dataset.fitScale ? Number(stage.dataset.fitScale) : undefined;
    const wanted = t.mode === 'width' ? fit : scaleRef.current;
    if (wanted === undefined || Math.abs(state.scale - wanted) > 1e-6) return;
    suppressRef.current = true;
    clearTimeout(p.timer);
    pendingRef.current = null;
    setPendingPage(null);
    setPage(p.page);
    const target = p.page;
    requestAnimationFrame(() => {
      const area = scrollRef.current;
      if (area) {
        if (tabRef.current.layout === 'single') area.scrollTop = 0;
        else {
          const s = stageOf(target);
          if (s) {
            const a = area.getBoundingClientRect();
            area.scrollTop = Math.max(0, area.scrollTop + s.getBoundingClientRect().top - a.top - area.clientTop - 16);
          }
        }
        recordAnchor();
      }
      requestAnimationFrame(() => {
        suppressRef.current = false;
      });
    });
  }, [setPage, recordAnchor]);

  const goPage = useCallback(
    (n: number) => {
      const t = tabRef.current;
      if (!Number.isFinite(n)) return;
      cancelNavigation();
      const target = Math.max(1, Math.min(t.pdf.numPages, Math.trunc(n)));
      // Before the first layout the page becomes the tab's page, which the view goes to once laid out.
      if (!readyRef.current) {
        setPage(target);
        return;
      }
      const timer = window.setTimeout(() => {
        if (pendingRef.current?.timer !== timer) return;
        cancelNavigation();
        announceRef.current(NAVIGATION_FAILED);
      }, NAVIGATION_TIMEOUT_MS);
      pendingRef.current = { page: target, pdf: t.pdf, timer };
      setPendingPage(target);
      checkCompletion();
    },
    [cancelNavigation, checkCompletion, setPage],
  );

  const stepPage = useCallback((delta: number) => goPage((pendingRef.current?.page ?? tabRef.current.page) + delta), [goPage]);

  useEffect(() => {
    const area = scrollRef.current;
    if (!area) return;
    const check = () => checkCompletion();
    area.addEventListener(PAGE_FAILED, check);
    const off = onPageRendered(area, check);
    return () => {
      off();
      area.removeEventListener(PAGE_FAILED, check);
    };
  }, [checkCompletion]);

  // A pending target renders in a newly built stack after the layout changes; run the check then too.
  useEffect(() => {
    if (pendingPage !== null) checkCompletion();
  });

  // Navigation resets with the document and the layout, and the view returns to the tab's page.
  useEffect(() => {
    if (!ready) return;
    suppressRef.current = false;
    goPage(tabRef.current.page);
    return cancelNavigation;
  }, [ready, pdf, layout, goPage, cancelNavigation]);
  // A page set from outside (Go to Page, a restored session) is navigated to.
  useEffect(() => {
    if (ready && reportedPage.current !== null && tab.page !== reportedPage.current && tab.page !== pendingRef.current?.page) goPage(tab.page);
  }, [ready, tab.page, goPage]);
  useEffect(() => () => cancelNavigation(), [cancelNavigation]);

  const onScroll = useCallback(() => {
    const area = scrollRef.current;
    if (!area || pendingRef.current || suppressRef.current || tabRef.current.layout === 'single') return;
    // Held keys moving the view change the current page once they stop, not at every step.
    if (keysMoving()) return;
    const a = area.getBoundingClientRect();
    const stages = stagesIn(stackRef.current);
    // Scrolled to the very end of the whole list, the last page is the one shown.
    const atEnd = stages.length === tabRef.current.pdf.numPages && area.scrollTop > 0 && area.scrollTop + area.clientHeight >= area.scrollHeight - 1;
    const best = atEnd ? stages[stages.length - 1] : stageAtLine(stages, referenceLine(a));
    const page = best ? Number(best.dataset.page) : NaN;
    if (Number.isFinite(page) && page !== tabRef.current.page) setPage(page);
  }, [setPage]);
  useEffect(() => afterKeyMotion(onScroll), [onScroll]);

  // ---- zoom -------------------------------------------------------------------------------------
  const setZoom = useCallback((z: number) => updateTabRef.current(tabRef.current.id, { zoom: clampZoom(z), mode: 'manual' }), []);
  const currentFitScale = () => {
    const fit = stageOf(tabRef.current.page)?.dataset.fitScale;
    return fit ? Number(fit) : undefined;
  };
  const stepZoom = useCallback(
    (direction: 1 | -1) => {
      const next = stepZoomLevel(currentFitScale() ?? scaleRef.current, direction);
      if (next !== null) setZoom(next);
    },
    [setZoom],
  );

  const anchorRef = useRef<WheelAnchor | null>(null);
  useEffect(() => {
    const area = scrollRef.current;
    if (!area) return;
    const onWheel = (e: WheelEvent) => {
      cancelNavigation();
      if (!e.ctrlKey) {
        anchorRef.current = null;
        return;
      }
      e.preventDefault();
      if (e.deltaY === 0) return;
      const near = stageNear(stagesIn(stackRef.current), e.clientX, e.clientY);
      if (!near) return;
      const page = Number(near.stage.dataset.page);
      const fit = near.stage.dataset.fitScale ? Number(near.stage.dataset.fitScale) : undefined;
      const next = stepZoomLevel(fit ?? scaleRef.current, e.deltaY < 0 ? 1 : -1);
      if (next === null) return;
      const prev = anchorRef.current;
      const reuse =
        prev &&
        !prev.waiting &&
        prev.page === page &&
        Math.abs(prev.x - e.clientX) < 0.5 &&
        Math.abs(prev.y - e.clientY) < 0.5 &&
        Math.abs(area.scrollLeft - prev.scrollLeft) <= 1 &&
        Math.abs(area.scrollTop - prev.scrollTop) <= 1;
      anchorRef.current = reuse
        ? { ...prev, waiting: true }
        : { page, fx: near.fx, fy: near.fy, x: e.clientX, y: e.clientY, waiting: true, scrollLeft: area.scrollLeft, scrollTop: area.scrollTop };
      setZoom(next);
    };
    const clear = () => {
      anchorRef.current = null;
    };
    area.addEventListener('wheel', onWheel, { passive: false });
    area.addEventListener('pointerdown', clear);
    area.addEventListener('keydown', clear);
    return () => {
      area.removeEventListener('wheel', onWheel);
      area.removeEventListener('pointerdown', clear);
      area.removeEventListener('keydown', clear);
    };
  }, [cancelNavigation, setZoom]);

  // After a zoom, the wheel's anchor point returns under the pointer; any other zoom drops the anchor.
  useLayoutEffect(() => {
    const area = scrollRef.current;
    const anchor = anchorRef.current;
    if (!area || !anchor) return;
    if (!anchor.waiting) {
      anchorRef.current = null;
      return;
    }
    const stage = stageOf(anchor.page);
    if (!stage) {
      anchorRef.current = null;
      return;
    }
    const r = stage.getBoundingClientRect();
    area.scrollLeft += r.left + anchor.fx * r.width - anchor.x;
    area.scrollTop += r.top + anchor.fy * r.height - anchor.y;
    anchorRef.current = { ...anchor, waiting: false, scrollLeft: area.scrollLeft, scrollTop: area.scrollTop };
    recordAnchor();
  }, [scale, mode]);

  // ---- the scroll area's size; in mode "width" a resize keeps the document point near the top centre
  const resizeAnchor = useRef<{ page: number; fy: number; offset: number } | null>(null);
  useLayoutEffect(() => {
    const area = scrollRef.current;
    if (!area) return;
    const measure = () => {
      const next = { width: area.clientWidth, height: area.clientHeight };
      setViewport((old) => {
        if (old.width === next.width && old.height === next.height) return old;
        if (tabRef.current.mode === 'width' && old.width > 64 && next.width > 64 && old.width !== next.width) {
          const a = area.getBoundingClientRect();
          const y = a.top + Math.min(120, a.height / 3);
          const near = stageNear(stagesIn(stackRef.current), a.left + a.width / 2, y);
          if (near) resizeAnchor.current = { page: Number(near.stage.dataset.page), fy: near.fy, offset: y - a.top };
        }
        return next;
      });
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(area);
    return () => observer.disconnect();
  }, []);
  useLayoutEffect(() => {
    const anchor = resizeAnchor.current;
    const area = scrollRef.current;
    resizeAnchor.current = null;
    if (!anchor || !area) return;
    const stage = stageOf(anchor.page);
    if (!stage) return;
    const a = area.getBoundingClientRect();
    const r = stage.getBoundingClientRect();
    area.scrollTop += r.top + anchor.fy * r.height - (a.top + anchor.offset);
    area.scrollLeft = 0;
    recordAnchor();
  }, [viewport.width]);

  // ---- what the ribbon and the shortcuts reach ---------------------------------------------------
  // The field takes the focus as soon as the panel is in the page, before the next key press is
  // handled: keys typed right after Ctrl+F go into it even while the page is slow to show frames.
  const [searchFocus, setSearchFocus] = useState(0);
  const openSearch = useCallback(() => {
    setSearchOpen(true);
    setSearchFocus((n) => n + 1);
  }, []);
  useLayoutEffect(() => {
    if (searchFocus > 0) searchInput.current?.focus();
  }, [searchFocus]);
  const closeSearch = useCallback(() => setSearchOpen(false), []);
  useEffect(() => registerViewer({ goPage, stepPage, setZoom, stepZoom, openSearch, closeSearch }), [goPage, stepPage, setZoom, stepZoom, openSearch, closeSearch]);
  useDocumentEndKeys(count, goPage);
  // A scroll key takes the view over from a navigation still on its way, as the wheel does.
  useScrollKeys(scrollRef, () => {
    if (pendingRef.current) cancelNavigation();
  });

  // ---- repair -----------------------------------------------------------------------------------
  const setTabsRef = useRef(setTabs);
  setTabsRef.current = setTabs;
  const withEditsRef = useRef(layers.withEdits);
  withEditsRef.current = layers.withEdits;
  const onRecover = useCallback((automatic: boolean) => {
    const id = tabRef.current.id;
    let current: DocumentTab | undefined;
    setTabsRef.current((list) => {
      current = list.find((t) => t.id === id);
      return list;
    });
    void reconstructDocument(
      { currentTab: () => current, setTabs: (u) => setTabsRef.current(u), announce: (text) => announceRef.current(text), withEdits: (t) => withEditsRef.current(t) },
      id,
      automatic,
    );
  }, []);

  // A document whose worker was ended (a page went past its time limit) is loaded again on Retry,
  // on a worker of its own; the tab keeps everything else.
  const reloads = useRef(new Map<PDFDocumentProxy, Promise<void>>());
  const reloadDocument = useCallback((stopped: PDFDocumentProxy): Promise<void> => {
    const running = reloads.current.get(stopped);
    if (running) return running;
    const { id, bytes } = tabRef.current;
    if (tabRef.current.pdf !== stopped || !isDocumentStopped(stopped)) return Promise.resolve();
    const run = loadPdfDocument(bytes, 'own')
      .then((fresh) => {
        let placed = false;
        setTabsRef.current((list) =>
          list.map((t) => {
            if (t.id !== id || t.pdf !== stopped || t.bytes !== bytes) return t;
            placed = true;
            return { ...t, pdf: fresh, page: Math.min(t.page, fresh.numPages) };
          }),
        );
        if (!placed) fresh.destroy().catch(() => {});
      })
      .finally(() => reloads.current.delete(stopped));
    reloads.current.set(stopped, run);
    return run;
  }, []);

  // ---- rendering --------------------------------------------------------------------------------
  const pages = useMemo(() => {
    if (layout === 'single') {
      const list = [tab.page];
      if (pendingPage !== null && pendingPage !== tab.page) list.push(pendingPage);
      return list;
    }
    return Array.from({ length: count }, (_, i) => i + 1);
  }, [layout, count, tab.page, pendingPage]);

  // The boxes of a long document are added over a few tasks (the page and the pages the view keeps
  // at once); only the stages near the view are mounted, the range following scrolling, zoom and layout.
  // The page being opened takes the first render slot: the other pages and the thumbnails wait until
  // it is drawn (at most 4 s), so that the worker works for it alone. The boxes of the other pages
  // and the thumbnail buttons are added after that too, over a few tasks.
  const [opening, setOpening] = useState(true);
  // The opening that brought the document paused the drawing of the pages it replaces; they have
  // been cancelled by now (their effects end before this one runs), so the drawing goes on.
  useEffect(() => documentShown(pdf), [pdf]);
  useLayoutEffect(() => {
    const area = scrollRef.current;
    const hold = holdRendersForOpening(OPENING_HOLD_MS);
    const timer = setTimeout(() => setOpening(false), OPENING_HOLD_MS);
    const release = () => {
      firstDrawn(pdf);
      hold();
      clearTimeout(timer);
      setOpening(false);
    };
    const off = area ? onPageRendered(area, release) : undefined;
    area?.addEventListener(PAGE_FAILED, release);
    return () => {
      off?.();
      area?.removeEventListener(PAGE_FAILED, release);
      hold();
      clearTimeout(timer);
      // Left before it was drawn here: nothing waits for that drawing any more.
      firstDrawn(pdf);
    };
  }, [pdf]);
  const grown = useGrowingCount(ready && !opening && !deciding ? count : 0);
  const shown = Math.min(count, Math.max(grown, tab.page + 1, (pendingPage ?? 0) + 1));
  const range = useMountWindow(scrollRef, stackRef, layout === 'single' ? 0 : shown, (h) => h + 800, `${ready}:${scale}:${fitWidth}:${layout}:${rotation}`);

  const selectResult = (i: number) => {
    setSelected(i);
    const hit = results[i];
    if (hit) goPage(hit.page);
  };

  return (
    <DocumentReloadContext.Provider value={reloadDocument}>
      <PageLayersContext.Provider value={layers}>
        <div className="workspace" data-page={tab.page}>
          {thumbnails && <ThumbnailPanel pdf={pdf} current={tab.page} rotation={rotation} fallback={fallback} listed={sized && !opening && !deciding} onGo={goPage} onHide={() => onThumbnails(false)} />}
          <div className="document-column">
            {tr(
              <div className="doc-controls">
                <div className="doc-control-left">
                  {!thumbnails && (
                    <button type="button" className="icon-btn" title="Show page thumbnails" aria-label="Show page thumbnails" onClick={() => onThumbnails(true)}>
                      <PanelLeftOpen size={17} />
                    </button>
                  )}
                  <button
                    type="button"
                    className={`icon-btn${searchOpen ? ' selected' : ''}`}
                    title="Search within PDF"
                    aria-label="Search within PDF"
                    aria-pressed={searchOpen}
                    onClick={() => {
                      if (searchOpen) setSearchOpen(false);
                      else openSearch();
                    }}
                  >
                    <Search size={17} />
                  </button>
                </div>
                <div className="doc-control-center" aria-busy={pendingPage !== null || undefined}>
                  <button type="button" className="icon-btn" title="Previous page" aria-label="Previous page" disabled={tab.page <= 1} onClick={() => stepPage(-1)}>
                    <ChevronLeft size={17} />
                  </button>
                  <PageNumberInput page={tab.page} total={count} onGo={goPage} />
                  <span className="page-count" data-no-translate>{deciding ? '' : `/ ${count}`}</span>
                  {pendingPage !== null && (
                    <span className="page-navigation-loading" role="status" aria-label="Loading page" title="Loading page">
                      <Loader2 size={15} />
                    </span>
                  )}
                  <button type="button" className="icon-btn" title="Next page" aria-label="Next page" disabled={tab.page >= count} onClick={() => stepPage(1)}>
                    <ChevronRight size={17} />
                  </button>
                </div>
                <div className="doc-control-right">
                  <button type="button" className="icon-btn" title="Undo" aria-label="Undo" disabled={busy || tab.undoStack.length === 0} onClick={onUndo}>
                    <Undo2 size={17} />
                  </button>
                  <button type="button" className="icon-btn" title="Redo" aria-label="Redo" disabled={busy || tab.redoStack.length === 0} onClick={onRedo}>
                    <Redo2 size={17} />
                  </button>
                  <span className="mini-divider" />
                  <button type="button" className="icon-btn" title="Print PDF" aria-label="Print PDF" disabled={busy || !printAvailable} onClick={onPrint}>
                    <Printer size={17} />
                  </button>
                  <button type="button" className="icon-btn" title="Save" aria-label="Save" disabled={busy} onClick={onSave}>
                    <Save size={17} />
                  </button>
                  <button type="button" className="icon-btn" title="Save As" aria-label="Save As" disabled={busy} onClick={onSaveAs}>
                    <SaveAll size={17} />
                  </button>
                </div>
              </div>,
            )}
            {searchOpen && (
              <SearchPanel
                query={query}
                onQuery={setQuery}
                results={results}
                searching={searching}
                selected={selected}
                onSelect={selectResult}
                onClose={() => setSearchOpen(false)}
                inputRef={searchInput}
              />
            )}
            <div className="pdf-scroll" ref={scrollRef} onScroll={onScroll} tabIndex={-1}>
              <ScrollRootContext.Provider value={scrollRef}>
                <div className="pages-stack" ref={stackRef}>
                  {ready && (
                    <Stack
                      pdf={pdf}
                      pages={pages}
                      current={tab.page}
                      pending={pendingPage}
                      scale={scale}
                      fitWidth={fitWidth}
                      query={stageQuery}
                      fallback={fallback}
                      rotation={rotation}
                      onRecover={onRecover}
                      backdropBytes={tab.bytes}
                      single={layout === 'single'}
                      range={range}
                      shown={shown}
                    />
                  )}
                </div>
              </ScrollRootContext.Provider>
            </div>
          </div>
        </div>
      </PageLayersContext.Provider>
    </DocumentReloadContext.Provider>
  );
}
