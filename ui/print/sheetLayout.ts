// What goes where on the printed sheet: the pages to print, the sheets they fill, the cells of a
// sheet and a page's place inside its cell. The back-end lays the real job out the same way.

import type { LayoutMode, PageChoice, PageScale, SheetLayout } from './printTypes';

/**
 * The 1-based pages to print in printing order. A range text is a comma-separated list of pages
 * and "a-b" spans; any piece that does not read, or lies outside 1..pageCount, empties the list.
 */
export function pagesToPrint(choice: PageChoice, rangeText: string, pageCount: number, currentPage: number, reverse: boolean): number[] {
  if (!Number.isInteger(pageCount) || pageCount < 1) return [];
  let pages: number[] = [];
  if (choice === 'all') {
    for (let p = 1; p <= pageCount; p++) pages.push(p);
  } else if (choice === 'current') {
    const current = Number.isFinite(currentPage) ? Math.trunc(currentPage) : 1;
    pages = [Math.min(pageCount, Math.max(1, current))];
  } else {
    const seen = new Set<number>();
    for (const raw of rangeText.split(',')) {
      const piece = raw.trim();
      const match = /^(\d+)(?:\s*-\s*(\d+))?$/.exec(piece);
      if (!match) return [];
      const start = Number(match[1]);
      const end = match[2] === undefined ? start : Number(match[2]);
      if (start < 1 || end < start || end > pageCount) return [];
      for (let p = start; p <= end; p++) {
        if (!seen.has(p)) {
          seen.add(p);
          pages.push(p);
        }
      }
    }
  }
  return reverse ? pages.reverse() : pages;
}

/** A sheet: one page number per slot, null for a blank slot. */
export type PreviewSheet = (number | null)[];

/** The sheets the pages fill, each with copiesPerSheet slots in "repeat" and "multiple". */
export function previewSheets(pages: readonly number[], layoutMode: LayoutMode, copiesPerSheet: number): PreviewSheet[] {
  const k = Math.max(1, Math.trunc(copiesPerSheet));
  if (layoutMode === 'repeat') return pages.map((p) => Array.from({ length: k }, () => p));
  if (layoutMode === 'multiple') {
    const sheets: PreviewSheet[] = [];
    for (let i = 0; i < pages.length; i += k) {
      const sheet: PreviewSheet = pages.slice(i, i + k);
      while (sheet.length < k) sheet.push(null);
      sheets.push(sheet);
    }
    return sheets;
  }
  return pages.map((p) => [p]);
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The gap between the cells of a sheet with several slots, in millimetres. */
export const CELL_GAP_MM = 4;

/** The cells of a sheet with `slots` slots inside the layout's printable area, in millimetres. */
export function previewCells(slots: number, layout: SheetLayout): Rect[] {
  const columns = slots === 4 || (slots === 2 && layout.widthMm > layout.heightMm) ? 2 : 1;
  const rows = Math.max(1, Math.ceil(slots / columns));
  const gap = slots > 1 ? CELL_GAP_MM : 0;
  const width = (layout.printableWidthMm - gap * (columns - 1)) / columns;
  const height = (layout.printableHeightMm - gap * (rows - 1)) / rows;
  const cells: Rect[] = [];
  for (let i = 0; i < slots; i++) {
    const column = i % columns;
    const row = Math.floor(i / columns);
    cells.push({ left: layout.leftMm + column * (width + gap), top: layout.topMm + row * (height + gap), width, height });
  }
  return cells;
}

/** A page of widthPt × heightPt points placed in a cell: its size times the scale factor, centred. */
export function placePageInCell(widthPt: number, heightPt: number, cell: Rect, scale: PageScale, percent: number): Rect & { factor: number } {
  const pageWidth = (widthPt * 25.4) / 72;
  const pageHeight = (heightPt * 25.4) / 72;
  const fit = Math.min(cell.width / pageWidth, cell.height / pageHeight);
  const factor = scale === 'actual' ? 1 : scale === 'shrink' ? Math.min(1, fit) : scale === 'custom' ? percent / 100 : fit;
  const width = pageWidth * factor;
  const height = pageHeight * factor;
  return { left: cell.left + (cell.width - width) / 2, top: cell.top + (cell.height - height) / 2, width, height, factor };
}
