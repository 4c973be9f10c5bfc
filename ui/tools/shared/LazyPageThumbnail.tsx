// A page thumbnail of the tool screens' page grids, drawn only near the view: it starts when the
// element comes within 250 px of its scroll area, waits for a low-priority render slot behind the
// viewer's pages, and is dropped again (a pending drawing cancelled) when it leaves that band, so a
// grid of a thousand pages holds only the canvases the user can reach. A box that comes to stand for
// another document or page is emptied at once.

import { createContext, memo, useContext, useEffect, useRef, useState } from 'react';
import { clearPageImage, keepOnlyPage, showPageImage } from '../../viewer/pageImageHost';
import { useSharedNativeReader } from '../../viewer/useSharedNativeReader';
import { observeVisibility } from '../../viewer/visibility';
import type { PDFDocumentProxy } from '../../document/pdfjs';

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

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (!root) {
      setNear(true);
      return;
    }
    return observeVisibility(root, MARGIN, el, setNear);
  }, [root]);

  const shared = useSharedNativeReader(near, pdf, path, bytes);

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (!near) {
      clearPageImage(el);
      return;
    }
    // Another document or page goes from the box at once, also while the native reader gets ready.
    keepOnlyPage(el, { pdf, page, rotation });
    if (path && bytes && !shared) return;
    const controller = new AbortController();
    showPageImage(el, {
      pdf,
      page,
      rotation,
      scaleFor: (size) => fitScale(size, { width, height }),
      shared,
      slot: 'low',
      thumbnail: true,
      whiteAndCleanup: true,
      signal: controller.signal,
    }).catch((error) => {
      if (!controller.signal.aborted) console.warn('Page thumbnail failed', error);
    });
    return () => controller.abort();
  }, [near, shared, pdf, page, rotation, width, height, path, bytes]);

  // What the box shows goes with it.
  useEffect(() => {
    const el = ref.current;
    return () => {
      if (el) clearPageImage(el);
    };
  }, []);

  return <div ref={ref} className={className} data-page={page} data-near={near ? 'true' : undefined} style={{ width, height }} />;
});
