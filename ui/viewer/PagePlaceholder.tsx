// The box that stands for a page outside the view: empty, or its last preview frame stretched.

import { useEffect, useLayoutEffect, useRef } from 'react';
import { frameCopy } from './frameDom';
import { releaseCanvasesIn, replaceHostChildren } from './canvasRelease';
import { frameKey } from './previewFrames';
import type { PDFDocumentProxy } from '../document/pdfjs';

export interface PagePlaceholderProps {
  pdf: PDFDocumentProxy;
  page: number;
  rotation: number;
  query: string;
  width: number;
  height: number;
  backdropBytes?: Uint8Array | null;
}

export function PagePlaceholder({ pdf, page, rotation, query, width, height, backdropBytes = null }: PagePlaceholderProps) {
  const ref = useRef<HTMLDivElement>(null);
  const key = frameKey(pdf, page, rotation, query, backdropBytes);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const copy = frameCopy(key, { width, height });
    replaceHostChildren(el, copy ? [copy] : []);
  }, [key, width, height]);
  // The frame copy goes with the placeholder.
  useEffect(() => {
    const el = ref.current;
    return () => {
      if (el) releaseCanvasesIn(el);
    };
  }, []);
  return <div className="page-placeholder" ref={ref} data-page={page} style={{ position: 'relative', overflow: 'hidden', width, height }} />;
}
