// The preview panel: one sheet drawn at the panel's size or a fixed zoom, from a cache of drawn
// sheets, redrawn when what it shows changes.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { PDFDocumentProxy } from '../document/pdfjs';
import { drawSheet } from './drawSheet';
import { PreviewCache } from './previewCache';
import type { PageScale, PreviewZoom, SheetLayout } from './printTypes';
import type { PreviewSheet } from './sheetLayout';

/** The room the panel keeps around the sheet, in pixels each way. */
const AREA_MARGIN = 48;

/** Display pixels per millimetre for a zoom choice and the preview area's size. */
export function previewPixelsPerMm(zoom: PreviewZoom, layout: SheetLayout, area: { width: number; height: number }): number {
  if (zoom === 'fit') {
    return Math.max(0.1, Math.min((area.width - AREA_MARGIN) / layout.widthMm, (area.height - AREA_MARGIN) / layout.heightMm));
  }
  return (Number(zoom) * 96) / 25.4;
}

function emptyCanvas(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
}

/** Drawn sheets of this window; emptied when the document changes and when the window goes. */
export const printPreviewCache = new PreviewCache<HTMLCanvasElement>(undefined, emptyCanvas);

interface SheetPreviewProps {
  pdf: PDFDocumentProxy | null;
  sheet: PreviewSheet | null;
  layout: SheetLayout | null;
  scale: PageScale;
  percent: number;
  color: boolean;
  zoom: PreviewZoom;
  error: boolean;
  preparingText: string;
}

export function SheetPreview({ pdf, sheet, layout, scale, percent, color, zoom, error, preparingText }: SheetPreviewProps) {
  const areaRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [area, setArea] = useState({ width: 500, height: 600 });
  const [shownKey, setShownKey] = useState<string | null>(null);

  useLayoutEffect(() => {
    const el = areaRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const next = { width: el.clientWidth, height: el.clientHeight };
      if (next.width > 0 && next.height > 0) setArea((a) => (a.width === next.width && a.height === next.height ? a : next));
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    printPreviewCache.clear();
  }, [pdf]);
  useEffect(() => () => printPreviewCache.clear(), []);

  const pixelsPerMm = layout ? previewPixelsPerMm(zoom, layout, area) : 0;
  const ratio = Math.min(typeof devicePixelRatio === 'number' && devicePixelRatio > 0 ? devicePixelRatio : 1, 2);
  const key = sheet && layout ? JSON.stringify([sheet, layout, scale, percent, color, pixelsPerMm, ratio]) : null;

  useEffect(() => {
    if (!pdf || !sheet || !layout || key === null) {
      setShownKey(null);
      return;
    }
    const show = (source: HTMLCanvasElement) => {
      const target = canvasRef.current;
      if (!target) return;
      target.width = source.width;
      target.height = source.height;
      target.getContext('2d')?.drawImage(source, 0, 0);
      setShownKey(key);
    };
    const hit = printPreviewCache.get(key);
    if (hit) {
      show(hit);
      return;
    }
    setShownKey(null);
    const controller = new AbortController();
    drawSheet({ pdf, sheet, layout, scale, percent, color, pixelsPerMm, ratio }, controller.signal)
      .then((canvas) => {
        if (controller.signal.aborted) {
          emptyCanvas(canvas);
          return;
        }
        show(canvas);
        if (!printPreviewCache.put(key, canvas)) emptyCanvas(canvas);
      })
      .catch((reason) => {
        if (!controller.signal.aborted) console.warn('Unable to draw the print preview.', reason);
      });
    return () => controller.abort();
    // The key holds every value the drawing depends on besides the document.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pdf, key]);

  const shown = shownKey !== null && shownKey === key;
  return (
    <div className="native-print-area" ref={areaRef}>
      <canvas
        ref={canvasRef}
        className="native-print-sheet"
        data-sheet={shown && sheet ? JSON.stringify(sheet) : undefined}
        hidden={!shown}
        style={{ width: `${layout ? layout.widthMm * pixelsPerMm : 0}px`, height: `${layout ? layout.heightMm * pixelsPerMm : 0}px` }}
      />
      {!shown && !error && <p className="native-print-preparing">{preparingText}</p>}
    </div>
  );
}
