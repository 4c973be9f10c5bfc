// A page image for the tool screens: a thumbnail fitted into maxWidth × maxHeight, or a page view at
// a zoom. Asks the native renderer first when the document came from a file, else draws with pdf.js.
// It never shows a page of another document, or another page, under the one it stands for.

import { useEffect, useRef, useState } from 'react';
import { clearPageImage, keepOnlyPage, showPageImage } from './pageImageHost';
import { useSharedNativeReader } from './useSharedNativeReader';
import type { PDFDocumentProxy } from '../document/pdfjs';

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

  const shared = useSharedNativeReader(started, pdf, path, bytes);

  useEffect(() => {
    const el = ref.current;
    if (!started || !el) return;
    // Another document, page or rotation goes from the element at once; a new zoom of the same
    // page keeps the old image until the new one is ready.
    keepOnlyPage(el, { pdf, page, rotation });
    if (path && bytes && !shared) return;
    const controller = new AbortController();
    showPageImage(el, {
      pdf,
      page,
      rotation,
      scaleFor: (size) => previewScale(size, zoom, maxWidth, maxHeight),
      shared,
      // Without a native session the page is drawn with pdf.js at once.
      slot: shared ? (maxWidth !== undefined ? 'low' : 'page') : null,
      thumbnail: maxWidth !== undefined,
      whiteAndCleanup: false,
      signal: controller.signal,
    })
      .then((canvas) => {
        if (canvas) readyRef.current?.(canvas);
      })
      .catch((e) => {
        if (!controller.signal.aborted) console.warn('Page preview failed', e);
      });
    return () => controller.abort();
  }, [started, shared, pdf, page, rotation, maxWidth, maxHeight, zoom, path, bytes]);

  // What the preview shows goes with it: its canvases are freed when it unmounts.
  useEffect(() => {
    const el = ref.current;
    return () => {
      if (el) clearPageImage(el);
    };
  }, []);

  return <div ref={ref} className={className} data-page={page} />;
}
