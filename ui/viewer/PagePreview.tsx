// A page image for the tool screens: a thumbnail fitted into maxWidth × maxHeight, or a page view at
// a zoom. Asks the native renderer first when the document came from a file, else draws with pdf.js.

import { useEffect, useRef, useState } from 'react';
import { addRotation } from './loading';
import { drawNativePage, shareNativeReader, type SharedNativeReader } from './nativeSeam';
import { acquireRenderSlot } from './renderQueue';
import type { PDFDocumentProxy, RenderTask } from './pdfjs';

const LAZY_MARGIN = '250px';

export interface PagePreviewProps {
  pdf: PDFDocumentProxy;
  className?: string;
  page?: number;
  rotation?: number;
  maxWidth?: number;
  maxHeight?: number;
  zoom?: number;
  lazy?: boolean;
  path?: string;
  bytes?: Uint8Array;
  onReady?: (canvas: HTMLCanvasElement) => void;
}

/** The viewport scale of a preview: the zoom, or the scale that fits the page into the bounds. */
export function previewScale(size: { width: number; height: number }, zoom: number, maxWidth?: number, maxHeight?: number): number {
  if (maxWidth === undefined) return zoom;
  return Math.min(maxWidth / size.width, maxHeight === undefined ? Infinity : maxHeight / size.height);
}

export function PagePreview({ pdf, className, page = 1, rotation = 0, maxWidth, maxHeight, zoom = 1, lazy = false, path, bytes, onReady }: PagePreviewProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [started, setStarted] = useState(!lazy);
  const [shared, setShared] = useState<SharedNativeReader | null>(null);
  const readyRef = useRef(onReady);
  readyRef.current = onReady;

  // Lazy previews start for good once they come within 250 px of the visible area.
  useEffect(() => {
    if (started) return;
    const el = ref.current;
    if (!el || typeof IntersectionObserver === 'undefined') {
      setStarted(true);
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) {
          observer.disconnect();
          setStarted(true);
        }
      },
      { rootMargin: LAZY_MARGIN },
    );
    observer.observe(el);
    return () => observer.disconnect();
  }, [started]);

  useEffect(() => {
    if (!started || !path || !bytes) {
      setShared(null);
      return;
    }
    const reader = shareNativeReader(pdf, path, bytes);
    setShared(reader);
    return () => reader.release();
  }, [started, pdf, path, bytes]);

  useEffect(() => {
    const el = ref.current;
    if (!started || !el) return;
    if (path && bytes && !shared) return;
    const controller = new AbortController();
    let task: RenderTask | null = null;
    let release: (() => void) | null = null;
    (async () => {
      if (shared) {
        await shared.ready;
        release = await acquireRenderSlot(maxWidth !== undefined, controller.signal);
      }
      if (controller.signal.aborted) return;
      const proxy = await pdf.getPage(page);
      const turn = addRotation(proxy.rotate, rotation);
      const scale = previewScale(proxy.getViewport({ scale: 1, rotation: turn }), zoom, maxWidth, maxHeight);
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
          thumbnail: maxWidth !== undefined,
          signal: controller.signal,
          pixelRatio: 1,
        });
      }
      if (controller.signal.aborted) return;
      if (!native) {
        const ctx = canvas.getContext('2d');
        if (!ctx) throw new Error('Canvas 2D context unavailable');
        task = proxy.render({ canvasContext: ctx, viewport });
        await task.promise;
        canvas.dataset.renderer = 'pdfjs';
      }
      if (controller.signal.aborted) return;
      el.replaceChildren(canvas);
      readyRef.current?.(canvas);
    })()
      .catch((e) => {
        if (!controller.signal.aborted) console.warn('Page preview failed', e);
      })
      .finally(() => release?.());
    return () => {
      controller.abort();
      task?.cancel();
    };
  }, [started, shared, pdf, page, rotation, maxWidth, maxHeight, zoom, path, bytes]);

  return <div ref={ref} className={className} data-page={page} />;
}
