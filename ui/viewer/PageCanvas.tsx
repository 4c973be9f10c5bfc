// One page drawn into a canvas: waits for a render slot, crops pages too large for a canvas, asks
// the native renderer first, draws search highlights, and shows the result with its preview frame.

import { useContext, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from '../i18n/LanguageProvider';
import { emitPageRendered } from '../foundation/pageEvents';
import { adjustHost, hostShowsPage, setRecord, showInHost, storeFrameSoon } from './frameDom';
import { canvasPixels, pixelRatioFor, renderRegion, THUMBNAIL_SCALE, LAYOUT_PX_PER_PT, type Rect, type Size } from './geometry';
import { addRotation } from '../document/loading';
import { drawNativePage } from './nativeSeam';
import { frameKey } from './previewFrames';
import { acquireRenderSlot, RENDER_CANCELLED, renderCancelled } from './renderQueue';
import { drawingPaused, drawingResumed, drawingTimeLimit, whenDrawingPauses } from './drawingPause';
import { pacedSlice } from './drawingPace';
import { ScrollRootContext } from './scrollRoot';
import { pageTextContent } from './textSearch';
import { DocumentReloadContext } from './documentReload';
import { isTimeLimitError, secondsText, TimeLimitError, timeLimit } from '../document/timeLimits';
import { asReadFailure, DamagedPdfError } from '../document/readFailure';
import { renderErrorReason } from './RenderErrorReason';
import { endDocumentWorker, endIfUnresponsive, isDocumentStopped, isWorkerEndedError, pdfjs, whileAlive, type PDFDocumentProxy, type PDFPageProxy, type RenderTask } from '../document/pdfjs';
import { isDocumentClosedError } from '../document/closing';
import { PageLayersContext } from './pageLayers';
import { releaseCanvas, releaseCanvasesIn, replaceHostChildren } from './canvasRelease';

export const HIGHLIGHT_COLOUR = 'rgba(255, 210, 50, 0.43)';
const SETTLE_MS = 100;
const CROP_RERENDER_MS = 70;
// Each "Retry page" after a time-out doubles the page's time limit, up to eight times the limit.
// The count belongs to the page of the tab's bytes, so it outlives the reloaded document.
const MAX_LIMIT_DOUBLINGS = 3;
const timeouts = new WeakMap<object, Map<number, number>>();
function timeoutsOf(owner: object, page: number): number {
  return timeouts.get(owner)?.get(page) ?? 0;
}
function countTimeout(owner: object, page: number): void {
  let byPage = timeouts.get(owner);
  if (!byPage) timeouts.set(owner, (byPage = new Map()));
  byPage.set(page, (byPage.get(page) ?? 0) + 1);
}

/** What a page host last finished drawing. */
export interface RenderedState {
  pdf: PDFDocumentProxy;
  page: number;
  scale: number;
  rotation: number;
}
const rendered = new WeakMap<Element, RenderedState>();
export function renderedStateOf(host: Element | null | undefined): RenderedState | undefined {
  return host ? rendered.get(host) : undefined;
}

/**
 * A page whose drawing failed shows its error box: for navigation that page is on screen too, so
 * its host records the attempt and announces it with this event (it bubbles like the rendered one).
 */
export const PAGE_FAILED = 'zarvo-page-failed';
const failed = new WeakMap<Element, RenderedState>();
export function failedStateOf(host: Element | null | undefined): RenderedState | undefined {
  return host ? failed.get(host) : undefined;
}

export interface PageCanvasProps {
  pdf: PDFDocumentProxy;
  page: number;
  scale?: number;
  thumbnail?: boolean;
  query?: string;
  rotation?: number;
  /** The box the stage gives the page, in layout pixels. */
  box: Size;
  /** The document the page is drawn for backs the frame key (the tab's bytes). */
  backdropBytes?: Uint8Array | null;
  onRecover?: (automatic: boolean) => void;
  /** The page the view is opening or going to: its drawing asks for the first render slot. */
  first?: boolean;
  /** The page's size is being read: what the host shows stays, and drawing waits. */
  hold?: boolean;
}

/** A drawing given up: cancelled here or by pdf.js, or its document closed under it. */
function isCancellation(error: unknown): boolean {
  const e = error as { name?: string; message?: string } | null;
  return !!e && (e.name === 'RenderingCancelledException' || e.name === 'AbortException' || e.message === RENDER_CANCELLED || isDocumentClosedError(e));
}

/** A page's failure as its error box shows it: a parser's own text as the damaged-file sentence. */
function describe(error: unknown): string {
  const failure = asReadFailure(error);
  if (failure instanceof DamagedPdfError) return failure.message;
  if (failure instanceof Error) return `${failure.name}: ${failure.message}`;
  return String(failure);
}

const wait = (ms: number, signal: AbortSignal) =>
  new Promise<void>((resolve, reject) => {
    const timer = setTimeout(resolve, ms);
    signal.addEventListener('abort', () => {
      clearTimeout(timer);
      reject(renderCancelled());
    });
  });

function rectOf(el: Element): Rect {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

/** Marks every text item that holds the query, in view pixels of the drawn region. */
async function drawHighlights(ctx: CanvasRenderingContext2D, pdf: PDFDocumentProxy, page: number, viewport: pdfjs.PageViewport, query: string, region: Rect, r: number): Promise<void> {
  const q = query.trim().toLowerCase();
  if (q === '') return;
  const content = await pageTextContent(pdf, page);
  ctx.save();
  ctx.setTransform(r, 0, 0, r, 0, 0);
  ctx.fillStyle = HIGHLIGHT_COLOUR;
  for (const item of content.items) {
    if (!('str' in item) || !item.str.toLowerCase().includes(q)) continue;
    const t = pdfjs.Util.transform(viewport.transform, item.transform);
    const h = Math.hypot(t[2], t[3]);
    ctx.fillRect(t[4] - region.left, t[5] - h - region.top, Math.max(2, item.width * viewport.scale), 1.25 * h);
  }
  ctx.restore();
}

export function PageCanvas({ pdf, page, scale = 1, thumbnail = false, query = '', rotation = 0, box, backdropBytes = null, onRecover, first = false, hold = false }: PageCanvasProps) {
  const { tr } = useTranslation();
  const scrollRoot = useContext(ScrollRootContext);
  const backdropOf = useContext(PageLayersContext).backdrop;
  const hostRef = useRef<HTMLDivElement>(null);
  const [error, setError] = useState('');
  const [retry, setRetry] = useState(0);
  const [cropTick, setCropTick] = useState(0);
  const [croppedShown, setCroppedShown] = useState(false);
  const ratio = pixelRatioFor(thumbnail, typeof window === 'undefined' ? 1 : window.devicePixelRatio);
  const key = thumbnail ? '' : frameKey(pdf, page, rotation, query, backdropBytes);
  const boxRef = useRef(box);
  boxRef.current = box;
  const recoverRef = useRef(onRecover);
  recoverRef.current = onRecover;
  const firstRef = useRef(first);
  firstRef.current = first;
  const reload = useContext(DocumentReloadContext);
  const limitOwner: object = backdropBytes ?? pdf;

  // Keep the last image, stretched, while the page re-renders at a new key or scale. A thumbnail's
  // canvas simply takes the box once the page's own size is known.
  useLayoutEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    if (!thumbnail) adjustHost(host, key, boxRef.current);
    else for (const c of Array.from(host.querySelectorAll('canvas'))) Object.assign(c.style, { width: `${box.width}px`, height: `${box.height}px` });
  }, [key, scale, box.width, box.height, thumbnail]);

  // What the host shows goes with the component: its canvases are freed when it unmounts.
  useEffect(() => {
    const host = hostRef.current;
    return () => {
      if (host) releaseCanvasesIn(host);
    };
  }, []);

  // Page objects loaded here (from the tab's document or its backdrop) are cleaned up once their
  // tasks have settled.
  const tasksRef = useRef<Map<Promise<unknown>, PDFDocumentProxy>>(new Map());
  useEffect(() => {
    const tasks = tasksRef.current;
    return () => {
      const pending = Array.from(tasks.keys());
      const sources = new Set([pdf, ...tasks.values()]);
      tasks.clear();
      Promise.allSettled(pending).then(() => {
        for (const doc of sources)
          doc
            .getPage(page)
            .then((p) => p.cleanup())
            .catch(() => {});
      });
    };
  }, [pdf, page]);

  useEffect(() => {
    const host = hostRef.current;
    if (!host || hold) return;
    const controller = new AbortController();
    const signal = controller.signal;
    let cancelled = false;
    let task: RenderTask | null = null;
    let frame = 0;
    let release: (() => void) | null = null;
    let stopLimit = () => {};
    let source: PDFDocumentProxy = pdf;
    // Set while the drawing holds its render slot (the worker may be busy with it).
    let drawing = false;
    // The canvas of this drawing, until the host shows it; a drawing given up frees it.
    let unshown: HTMLCanvasElement | null = null;
    const run = (async () => {
      setError('');
      const canvas = document.createElement('canvas');
      unshown = canvas;
      if (!thumbnail && hostShowsPage(host)) await wait(SETTLE_MS, signal);
      release = await acquireRenderSlot(thumbnail, signal, firstRef.current);
      if (cancelled) return;
      drawing = true;
      // From here the drawing has its time limit (while an opening pauses the drawing, the time is
      // not counted), and fails at once when the document's worker is ended.
      const limit = timeLimit('renderMs') * 2 ** Math.min(MAX_LIMIT_DOUBLINGS, timeoutsOf(limitOwner, page));
      const deadline = new Promise<never>((_, reject) => {
        stopLimit = drawingTimeLimit(limit, () => reject(new TimeLimitError(`The page did not finish drawing within ${secondsText(limit)}.`)));
      });
      deadline.catch(() => {});
      const within = <T,>(work: Promise<T>): Promise<T> => Promise.race([whileAlive(pdf, source === pdf ? work : whileAlive(source, work)), deadline]);
      // Pages holding the program's own marks are drawn from the backdrop without them; the
      // annotation overlay draws the marks. Thumbnails show them as any reader would.
      source = !thumbnail && backdropBytes ? await within(backdropOf(pdf, backdropBytes, page)) : pdf;
      if (cancelled) return;
      const pageProxy: PDFPageProxy = await within(source.getPage(page));
      if (cancelled) return;
      const viewport = pageProxy.getViewport({ scale: thumbnail ? THUMBNAIL_SCALE : scale * LAYOUT_PX_PER_PT, rotation: addRotation(pageProxy.rotate, rotation) });
      const ctx = canvas.getContext('2d', { alpha: false });
      if (!ctx) throw new Error('Canvas 2D context unavailable');
      const view = { width: viewport.width, height: viewport.height };
      const stage = host.closest('.page-stage') ?? host;
      const region = thumbnail || !scrollRoot.current ? { left: 0, top: 0, ...view, cropped: false } : renderRegion(view, ratio, rectOf(scrollRoot.current), rectOf(stage));
      const px = canvasPixels(region, ratio);
      canvas.width = px.width;
      canvas.height = px.height;
      canvas.className = thumbnail ? 'thumb-canvas' : 'pdf-canvas';
      if (thumbnail) {
        Object.assign(canvas.style, { width: `${boxRef.current.width}px`, height: `${boxRef.current.height}px` });
      } else {
        Object.assign(canvas.style, { width: `${region.width}px`, height: `${region.height}px` });
        if (region.cropped) Object.assign(canvas.style, { position: 'absolute', left: `${region.left}px`, top: `${region.top}px`, boxShadow: 'none' });
      }
      let renderer = 'pdfjs';
      const native =
        source === pdf &&
        (await within(drawNativePage({ pdf, page: pageProxy, canvas, scale: viewport.scale, rotation, left: region.left, top: region.top, width: region.width, height: region.height, thumbnail, signal, pixelRatio: px.ratio })));
      if (cancelled) return;
      if (native) {
        renderer = canvas.dataset.renderer ?? 'native';
      } else {
        // While a file is being opened the drawing does not run: one under way gives up at its next
        // slice, which also stops its operators coming from the worker, and starts again afterwards.
        for (;;) {
          await within(drawingResumed(signal, renderCancelled));
          if (cancelled) return;
          ctx.fillStyle = '#fff';
          ctx.fillRect(0, 0, canvas.width, canvas.height);
          const current = pageProxy.render({ canvasContext: ctx, viewport, transform: [px.ratio, 0, 0, px.ratio, -region.left * px.ratio, -region.top * px.ratio] });
          task = current;
          let paused = false;
          // The next slice follows at the drawing's pace, unless an opening has paused the drawing meanwhile.
          const pausedNow = () => {
            if (!drawingPaused()) return false;
            paused = true;
            current.cancel();
            return true;
          };
          current.onContinue = (slice: () => void) => {
            if (!pausedNow()) pacedSlice(() => pausedNow() || slice());
          };
          // A drawing waiting for its worker's operators when an opening begins gives up then.
          const unwatch = whenDrawingPauses(pausedNow);
          tasksRef.current.set(current.promise, source);
          try {
            await within(current.promise);
            break;
          } catch (e) {
            if (!paused || cancelled || !isCancellation(e)) throw e;
          } finally {
            unwatch();
          }
        }
        if (cancelled) return;
      }
      canvas.dataset.renderer = renderer;
      if (!thumbnail && query.trim() !== '') {
        try {
          await within(drawHighlights(ctx, pdf, page, viewport, query, region, px.ratio));
        } catch (e) {
          console.warn('Search highlights left out', e);
        }
        if (cancelled) return;
      }
      stopLimit();
      drawing = false;
      release?.();
      release = null;
      await new Promise<void>((resolve) => {
        frame = requestAnimationFrame(() => {
          frame = 0;
          resolve();
        });
      });
      if (cancelled) return;
      if (thumbnail) {
        Object.assign(canvas.style, { width: `${boxRef.current.width}px`, height: `${boxRef.current.height}px` });
        replaceHostChildren(host, [canvas]);
        unshown = null;
      } else {
        setRecord(canvas, { frameKey: key, view, left: region.left, top: region.top, width: region.width, height: region.height, frameCopy: false, renderer });
        const whole = region.left === 0 && region.top === 0 && Math.abs(region.width - view.width) < 0.01 && Math.abs(region.height - view.height) < 0.01;
        const hostBox = host.clientWidth > 0 && host.clientHeight > 0 ? { width: host.clientWidth, height: host.clientHeight } : view;
        // A whole page covers its box: no frame copy beneath it, and its own frame is made afterwards.
        showInHost(host, canvas, key, hostBox, !whole);
        unshown = null;
        if (whole) storeFrameSoon(key, pdf, canvas);
        setCroppedShown(region.cropped);
      }
      const state = { pdf, page, scale: thumbnail ? THUMBNAIL_SCALE : scale, rotation };
      failed.delete(host);
      rendered.set(host, state);
      emitPageRendered(host, state);
    })();
    failed.delete(host);
    run
      .catch((e) => {
        if (cancelled || isCancellation(e)) return;
        if (isTimeLimitError(e)) {
          // The page's worker is stuck or busy past the limit: stop the drawing and end the worker,
          // so that nothing of this document keeps the machine busy. The page shows its error box.
          countTimeout(limitOwner, page);
          task?.cancel();
          endDocumentWorker(source);
          endDocumentWorker(pdf);
        }
        console.error(`Page ${page} failed to render`, e);
        setError(describe(e));
        failed.set(host, { pdf, page, scale: thumbnail ? THUMBNAIL_SCALE : scale, rotation });
        host.dispatchEvent(new CustomEvent(PAGE_FAILED, { bubbles: true }));
        // Repair is for files pdf.js cannot read, not for files that stall: a re-save would stall too.
        if (!thumbnail && !isTimeLimitError(e) && !isWorkerEndedError(e)) recoverRef.current?.(true);
      })
      .finally(() => {
        stopLimit();
        drawing = false;
        release?.();
        // A canvas that was never shown (the drawing was given up or failed) is freed.
        if (unshown) releaseCanvas(unshown);
        unshown = null;
      });
    return () => {
      cancelled = true;
      stopLimit();
      controller.abort();
      if (frame) cancelAnimationFrame(frame);
      task?.cancel();
      // A drawing cancelled midway may have left the worker stuck in it.
      if (drawing) endIfUnresponsive(source, timeLimit('renderMs'));
    };
  }, [pdf, page, scale, thumbnail, query, rotation, ratio, backdropBytes, backdropOf, key, retry, cropTick, scrollRoot, hold]);

  // A cropped page follows the view: it is drawn again 70 ms after scrolling or resizing stops.
  useEffect(() => {
    if (!croppedShown) return;
    const root = scrollRoot.current;
    let timer = 0;
    const later = () => {
      clearTimeout(timer);
      timer = window.setTimeout(() => setCropTick((n) => n + 1), CROP_RERENDER_MS);
    };
    root?.addEventListener('scroll', later, { passive: true });
    window.addEventListener('resize', later);
    return () => {
      clearTimeout(timer);
      root?.removeEventListener('scroll', later);
      window.removeEventListener('resize', later);
    };
  }, [croppedShown, scrollRoot]);

  const shell = thumbnail ? 'thumb-render-shell' : 'page-render-shell';
  const hostClass = thumbnail ? 'thumb-render-host' : 'page-render-host';
  return (
    <>
      <div className={shell}>
        <div className={hostClass} ref={hostRef} data-page={page} />
      </div>
      {error &&
        tr(
          <div className="render-error" role="status">
            <strong>Unable to render this page</strong>
            {renderErrorReason(error)}
            <div>
              <button
                type="button"
                onClick={() => {
                  // A document whose worker was ended is loaded again; the page then draws anew.
                  if (reload && isDocumentStopped(pdf)) reload(pdf).catch((e) => setError(describe(e)));
                  else setRetry((n) => n + 1);
                }}
              >
                Retry page
              </button>
              {onRecover && !thumbnail && (
                <button type="button" onClick={() => onRecover(false)}>
                  Try PDF recovery
                </button>
              )}
            </div>
          </div>,
        )}
    </>
  );
}
