// Building the reordered PDF with pdf-lib.

import { degrees, PDFDocument } from 'pdf-lib';
import { addRotation, applyViewRotationDocument } from '../../document/loading';
import { KEEP_ONE_PAGE, type PageOrder } from './pageOrder';

export const PRODUCER = 'Zarvo PDF';

/**
 * A new PDF of the listed pages in list order. Each page keeps its own rotation plus the view
 * rotation plus the entry's turn; producer and creator "Zarvo PDF".
 */
export async function reorderPages(bytes: Uint8Array, viewRotation: number, list: PageOrder): Promise<Uint8Array> {
  if (list.length === 0) throw new Error(KEEP_ONE_PAGE);
  const source = await applyViewRotationDocument(bytes, viewRotation);
  const out = await PDFDocument.create();
  const pages = await out.copyPages(
    source,
    list.map((entry) => entry.original - 1),
  );
  pages.forEach((page, i) => {
    page.setRotation(degrees(addRotation(page.getRotation().angle, list[i].rotation)));
    out.addPage(page);
  });
  out.setProducer(PRODUCER);
  out.setCreator(PRODUCER);
  return out.save();
}
