// The Word writer (docx library): one section per page, as editable paragraphs and tables or as
// one picture of the page.

import { Document, ImageRun, Packer, PageOrientation, Paragraph, SectionType, Table, TableCell, TableRow, TextRun, WidthType, type ISectionOptions } from 'docx';
import { throwIfCancelled, yieldToEventLoop } from '../shared/cancellation';
import { extractTextCells, type PageTextLayout } from './pageLayout';
import { renderPageImage } from './renderPageImage';
import { splitRowColumns } from './textCells';
import { NO_TEXT_EDITABLE, type WriterInput } from './exportTypes';

const PX_PER_PT = 96 / 72;

/** Runs of two or more consecutive rows with at least two columns each: [start, end) index pairs. */
export function tableRuns(columns: readonly string[][]): [number, number][] {
  const runs: [number, number][] = [];
  let i = 0;
  while (i < columns.length) {
    let j = i;
    while (j < columns.length && columns[j].length >= 2) j++;
    if (j - i >= 2) {
      runs.push([i, j]);
      i = j;
    } else {
      i = Math.max(i + 1, j);
    }
  }
  return runs;
}

function editableChildren(layout: PageTextLayout): (Paragraph | Table)[] {
  if (layout.cells.length === 0) throw new Error(NO_TEXT_EDITABLE);
  const columns = splitRowColumns(layout.rows);
  const children: (Paragraph | Table)[] = [];
  const runs = tableRuns(columns);
  let r = 0;
  for (let i = 0; i < layout.rows.length; ) {
    const run = runs[r];
    if (run && run[0] === i) {
      const width = Math.max(...columns.slice(run[0], run[1]).map((c) => c.length));
      children.push(
        new Table({
          width: { size: 100, type: WidthType.PERCENTAGE },
          rows: columns.slice(run[0], run[1]).map(
            (texts) =>
              new TableRow({
                children: Array.from({ length: width }, (_, k) => new TableCell({ children: [new Paragraph({ children: [new TextRun({ text: texts[k] ?? '', font: 'Tahoma', size: 22 })] })] })),
              }),
          ),
        }),
      );
      i = run[1];
      r++;
      continue;
    }
    const row = layout.rows[i];
    const runsOfRow: TextRun[] = [];
    row.cells.forEach((cell, k) => {
      const previous = row.cells[k - 1];
      const gap = previous ? cell.x - (previous.x + previous.width) : 0;
      const text = previous && gap > Math.max(1, 0.2 * cell.height) ? ' ' + cell.text : cell.text;
      runsOfRow.push(new TextRun({ text, font: cell.font, size: Math.max(8, Math.round(cell.height * 2)), bold: cell.bold, italics: cell.italic }));
    });
    children.push(new Paragraph({ spacing: { before: 0, after: 0, line: Math.round(row.height * 25) }, children: runsOfRow }));
    i++;
  }
  for (const image of layout.images) {
    const scale = Math.min(1, ((layout.width - 36) * PX_PER_PT) / (image.width * PX_PER_PT));
    children.push(
      new Paragraph({
        children: [
          new ImageRun({
            type: 'png',
            data: image.bytes,
            transformation: { width: Math.max(1, image.width * PX_PER_PT * scale), height: Math.max(1, image.height * PX_PER_PT * scale) },
          }),
        ],
      }),
    );
  }
  return children;
}

export async function writeWord({ pdf, bytes, pages, options, signal, onProgress }: WriterInput): Promise<Uint8Array> {
  const sections: ISectionOptions[] = [];
  const editable = options.mode === 'editable';
  for (let k = 0; k < pages.length; k++) {
    throwIfCancelled(signal);
    const pageNumber = pages[k];
    const layout = await extractTextCells(pdf, pageNumber, bytes, signal, editable);
    let children: (Paragraph | Table)[];
    if (editable) {
      children = editableChildren(layout);
    } else {
      const png = await renderPageImage(pdf, pageNumber, options.dpi, 'png', 100, signal);
      children = [
        new Paragraph({
          spacing: { before: 0, after: 0, line: 1 },
          children: [new ImageRun({ type: 'png', data: png, transformation: { width: layout.width * PX_PER_PT, height: layout.height * PX_PER_PT - 3 } })],
        }),
      ];
    }
    const margin = editable ? 360 : 0;
    sections.push({
      properties: {
        type: SectionType.NEXT_PAGE,
        page: {
          size: {
            width: Math.round(Math.min(layout.width, layout.height) * 20),
            height: Math.round(Math.max(layout.width, layout.height) * 20),
            orientation: layout.width > layout.height ? PageOrientation.LANDSCAPE : PageOrientation.PORTRAIT,
          },
          margin: { top: margin, right: margin, bottom: margin, left: margin },
        },
      },
      children,
    });
    onProgress?.(k + 1);
    await yieldToEventLoop();
  }
  throwIfCancelled(signal);
  const doc = new Document({ creator: 'Zarvo PDF', title: 'Converted PDF', sections });
  return new Uint8Array(await Packer.toArrayBuffer(doc));
}
