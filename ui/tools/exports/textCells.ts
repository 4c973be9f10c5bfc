// Positioned text of a page, grouped into rows and columns, and the values the office writers put
// in cells. Pure functions: no pdf.js, no canvas.

/** One run of text on a page: top-left corner in page points (y downwards, as displayed). */
export interface TextCell {
  text: string;
  x: number;
  y: number;
  width: number;
  /** The font height in points. */
  height: number;
  font: string;
  bold: boolean;
  italic: boolean;
  /** Degrees. */
  angle: number;
}

export interface TextRow {
  y: number;
  height: number;
  /** Left to right. */
  cells: TextCell[];
}

/** Removes characters XML cannot carry and replaces unpaired surrogates with U+FFFD. */
export function xmlSafeText(text: string): string {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        out += text[i] + text[i + 1];
        i++;
      } else {
        out += '\ufffd';
      }
      continue;
    }
    if (c >= 0xdc00 && c <= 0xdfff) {
      out += '\ufffd';
      continue;
    }
    if (c <= 0x08 || c === 0x0b || c === 0x0c || (c >= 0x0e && c <= 0x1f) || c === 0xfffe || c === 0xffff) continue;
    out += text[i];
  }
  return out;
}

const THAI = /[\u0e00-\u0e7f]/;

/** The font a cell is written in: generic families become Tahoma for Thai text, else Arial. */
export function exportFontFamily(family: string | undefined, text: string): string {
  const name = xmlSafeText(family || 'Tahoma');
  if (/sans-serif|serif|monospace/i.test(name)) return THAI.test(text) ? 'Tahoma' : 'Arial';
  return name;
}

/** Cells grouped into rows of about the same height, top to bottom, each left to right. */
export function groupTextRows(cells: readonly TextCell[]): TextRow[] {
  const sorted = [...cells].sort((a, b) => a.y - b.y || a.x - b.x);
  const rows: TextRow[] = [];
  for (const cell of sorted) {
    const row = rows.find((r) => Math.abs(r.y - cell.y) < Math.max(2, 0.4 * Math.min(r.height, cell.height)));
    if (row) {
      row.cells.push(cell);
      row.height = Math.max(row.height, cell.height);
    } else {
      rows.push({ y: cell.y, height: cell.height, cells: [cell] });
    }
  }
  rows.sort((a, b) => a.y - b.y);
  for (const row of rows) row.cells.sort((a, b) => a.x - b.x);
  return rows;
}

/** The column texts of each row: cells far apart (or cut at tabs and wide gaps) are separate columns. */
export function splitRowColumns(rows: readonly TextRow[]): string[][] {
  return rows.map((row) => {
    const columns: { text: string; right: number }[] = [];
    for (const cell of row.cells) {
      const length = cell.text.length;
      const pieces = cell.text.split(/\t| {2,}/);
      let offset = 0;
      for (const piece of pieces) {
        const left = cell.x + (offset / Math.max(1, length)) * cell.width;
        const right = left + (length === 0 ? 0 : (piece.length / length) * cell.width);
        offset += piece.length + 2;
        const last = columns[columns.length - 1];
        const gap = last ? left - last.right : Infinity;
        if (last && gap < Math.max(5, 0.6 * cell.height)) {
          const trimmed = piece.trim();
          const blank = gap > Math.max(1, 0.2 * cell.height) ? ' ' : '';
          if (trimmed) last.text = last.text ? last.text + blank + trimmed : trimmed;
          last.right = right;
        } else if (piece.trim() !== '') {
          columns.push({ text: piece.trim(), right });
        }
      }
    }
    return columns.map((c) => c.text);
  });
}

const NUMBER = /^[+-]?(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d+)?$/;

/** A number when the text is one (grouped or plain digits, at most 15 digits, no leading zero); else the text unchanged. */
export function toSpreadsheetValue(text: string): number | string {
  const trimmed = text.trim();
  if (!NUMBER.test(trimmed)) return text;
  const digits = trimmed.replace(/\D/g, '');
  if (digits.length > 15) return text;
  if (/^[+-]?0\d/.test(trimmed)) return text;
  const value = Number(trimmed.replace(/,/g, ''));
  return Number.isFinite(value) ? value : text;
}
