// A page thumbnail of the tool screens' page grids, drawn only near the view: it starts when the
// element comes within 250 px of its scroll area, waits for a low-priority render slot behind the
// viewer's pages, and is dropped again (a pending drawing cancelled) when it leaves that band, so a
// grid of a thousand pages holds only the canvases the user can reach.

import { createContext, memo, useContext, useEffect, useRef, useState } from 'react';
import { addRotation } from '../../viewer/loading';
import { drawNativePage, shareNativeReader, type SharedNativeReader } from '../../viewer/nativeSeam';
import { acquireRenderSlot } from '../../viewer/renderQueue';
import { observeVisibility } from '../../viewer/visibility';
import type { PDFDocumentProxy, RenderTask } from '../../viewer/pdfjs';

const MARGIN = '250px';

/** The scrolling element of a page grid; thumbnails inside it watch their distance to its view. */
export const ThumbnailRootContext = createContext<HTMLElement | null>(null);

export interface LazyPageThumbnailProps {
  pdf: PDFDocumentProxy;
  /** 1-based page. */
  page: number;
  /** Degrees added to the page's own rotation (view rotation plus any of the tool's own). */
  rotation: number;
  width: number;
  height: number;
  /** The file, for native drawing; only for a document that is unchanged from it. */
  path?: string;
  bytes?: Uint8Array;
  className?: string;
}

/** The scale that fits a page of the given size into the box. */
export function fitScale(page: { width: number; height: number }, box: { width: number; height: number }): number {
  return Math.min(box.width / page.width, box.height / page.height);
}

export const LazyPageThumbnail = memo(function LazyPageThumbnail({ pdf, page, rotation, width, height, path, bytes, className }: LazyPageThumbnailProps) {
  const root = useContext(ThumbnailRootContext);
  const ref = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(false);
  const [shared, setShared] = useState<SharedNativeReader | null>(null);

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (!root) {
      setNear(true);
      return;
    }
    return observeVisibility(root, MARGIN, el, setNear);
  }, [root]);

  useEffect(() => {
    if (!near || !path || !bytes) {
      setShared(null);
      return;
    }
    const reader = shareNativeReader(pdf, path, bytes);
    setShared(reader);
    return () => reader.release();
  }, [near, pdf, path, bytes]);

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (!near) {
      el.replaceChildren();
      return;
    }
    if (path && bytes && !shared) return;
    const controller = new AbortController();
    let task: RenderTask | null = null;
    let release: (() => void) | null = null;
    (async () => {
      if (shared) await shared.ready;
      release = await acquireRenderSlot(true, controller.signal);
      if (controller.signal.aborted) return;
      const proxy = await pdf.getPage(page);
      if (controller.signal.aborted) return;
      const turn = addRotation(proxy.rotate, rotation);
      const scale = fitScale(proxy.getViewport({ scale: 1, rotation: turn }), { width, height });
      const viewport = proxy.getViewport({ scale, rotation: turn });
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.ceil(viewport.width));
      canvas.height = Math.max(1, Math.ceil(viewport.height));
      let native = false;
      if (shared) {
        native = await drawNativePage({
          pdf,
          page: proxy,
          canvas,
          scale,
          rotation,
          left: 0,
          top: 0,
          width: viewport.width,
          height: viewport.height,
          thumbnail: true,
          signal: controller.signal,
          pixelRatio: 1,
        });
      }
      if (controller.signal.aborted) return;
      if (!native) {
        const ctx = canvas.getContext('2d');
        if (!ctx) throw new Error('Canvas 2D context unavailable');
        ctx.fillStyle = '#fff';
        ctx.fillRect(0, 0, canvas.width, canvas.height);
        task = proxy.render({ canvasContext: ctx, viewport });
        await task.promise;
        task = null;
        proxy.cleanup();
        canvas.dataset.renderer = 'pdfjs';
      }
      if (controller.signal.aborted) return;
      el.replaceChildren(canvas);
    })()
      .catch((error) => {
        if (!controller.signal.aborted) console.warn('Page thumbnail failed', error);
      })
      .finally(() => release?.());
    return () => {
      controller.abort();
      task?.cancel();
    };
  }, [near, shared, pdf, page, rotation, width, height, path, bytes]);

  return <div ref={ref} className={className} data-page={page} data-near={near ? 'true' : undefined} style={{ width, height }} />;
});
