// The Excel writer (ExcelJS): the column texts of each text row as one spreadsheet row, numbers as
// numbers, on one sheet per page or one sheet for all.

import ExcelJS from 'exceljs';
import { throwIfCancelled, yieldToEventLoop } from '../shared/cancellation';
import { extractTextCells } from './pageLayout';
import { splitRowColumns, toSpreadsheetValue } from './textCells';
import { NO_TEXT_EXCEL, type WriterInput } from './exportTypes';

/** The sheet names of one sheet per page: "Page N", with " (position)" when N came earlier in the list. */
export function sheetNames(pages: readonly number[]): string[] {
  const seen = new Set<number>();
  return pages.map((page, index) => {
    const name = seen.has(page) ? `Page ${page} (${index + 1})` : `Page ${page}`;
    seen.add(page);
    return name;
  });
}

/** The width of a column from its longest value: between 10 and 70 characters. */
export function columnWidth(longest: number): number {
  return Math.min(70, Math.max(10, longest + 2));
}

function finishSheet(sheet: ExcelJS.Worksheet): void {
  const longest: number[] = [];
  sheet.eachRow({ includeEmpty: false }, (row) => {
    row.eachCell({ includeEmpty: false }, (cell, col) => {
      cell.font = { name: 'Tahoma', size: 11 };
      cell.alignment = { vertical: 'top', wrapText: true };
      longest[col] = Math.max(longest[col] ?? 0, String(cell.value ?? '').length);
    });
  });
  for (let col = 1; col < longest.length; col++) sheet.getColumn(col).width = columnWidth(longest[col] ?? 0);
  sheet.views = [{ state: 'frozen', xSplit: 0, ySplit: 1 }];
}

export async function writeExcel({ pdf, bytes, pages, options, signal, onProgress }: WriterInput): Promise<Uint8Array> {
  const workbook = new ExcelJS.Workbook();
  workbook.creator = 'Zarvo PDF';
  const names = sheetNames(pages);
  const sheets: ExcelJS.Worksheet[] = [];
  let single: ExcelJS.Worksheet | null = null;
  for (let k = 0; k < pages.length; k++) {
    throwIfCancelled(signal);
    const layout = await extractTextCells(pdf, pages[k], bytes, signal, false);
    if (layout.cells.length === 0) throw new Error(NO_TEXT_EXCEL);
    let sheet: ExcelJS.Worksheet;
    if (options.oneSheet) {
      sheet = workbook.addWorksheet(names[k]);
      sheets.push(sheet);
    } else {
      if (!single) {
        single = workbook.addWorksheet('Extracted data');
        sheets.push(single);
      } else {
        single.addRow([]);
      }
      sheet = single;
    }
    for (const texts of splitRowColumns(layout.rows)) sheet.addRow(texts.map(toSpreadsheetValue));
    onProgress?.(k + 1);
    await yieldToEventLoop();
  }
  for (const sheet of sheets) finishSheet(sheet);
  throwIfCancelled(signal);
  return new Uint8Array(await workbook.xlsx.writeBuffer());
}
