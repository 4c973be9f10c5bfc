// What the viewer's reader (pdf.js, its Node build) shows of a file, for the unit tests: each page's
// text, or how it failed. A page that pdf.js made up because it could read no page of the tree
// stands for no object of the file.

import { fileURLToPath } from 'node:url';
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';

const standardFonts = fileURLToPath(new URL('../../node_modules/pdfjs-dist/standard_fonts/', import.meta.url));

export const UNREADABLE_PAGE = '(unreadable)';
export const MADE_UP_PAGE = '(made up)';

/**
 * Each page's text (its text items joined), UNREADABLE_PAGE for a page pdf.js fails to read, or
 * MADE_UP_PAGE; with `width`, each page's width in points instead of its text.
 */
export async function viewerPages(bytes: Uint8Array, { width = false, password }: { width?: boolean; password?: string } = {}): Promise<string[]> {
  const pdf = await getDocument({ data: bytes.slice(), password, standardFontDataUrl: standardFonts, isEvalSupported: false, verbosity: 0 }).promise;
  try {
    const out: string[] = [];
    for (let n = 1; n <= pdf.numPages; n++) {
      try {
        const page = await pdf.getPage(n);
        if (page.ref === null) out.push(MADE_UP_PAGE);
        else if (width) out.push(String(page.view[2] - page.view[0]));
        else out.push((await page.getTextContent()).items.map((item) => ('str' in item ? item.str : '')).join(''));
      } catch {
        out.push(UNREADABLE_PAGE);
      }
    }
    return out;
  } finally {
    await pdf.destroy();
  }
}
