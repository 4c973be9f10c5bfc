// A pdf.js worker parses its first file several times slower than the ones after it: the script
// engine has not yet compiled the parser's busy paths, nor the conversion of the standard fonts
// (measured in the shell on a page of Helvetica text: 105 ms for the first page's drawing
// commands in a fresh worker, 40 ms in one that had parsed a page before). A spare worker, started
// ahead of the next opened file, is therefore given a small page of its own first, so that the
// file opened next is parsed at full speed.

import { deflate } from 'pako';

const IMAGE_SIDE = 32;

function ascii(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}

/** A one-page PDF of what most pages hold: text in the common standard fonts, a filled path and a compressed image. */
export function warmUpDocument(): Uint8Array {
  const lines = [
    'BT /F2 20 Tf 72 740 Td (Chapter 1: Opening a file) Tj ET',
    'BT /F1 10 Tf 72 700 Td (The quick brown fox jumps over the lazy dog, 0123456789 times.) Tj ET',
    'BT /F3 11 Tf 14 TL 72 680 Td (THE QUICK BROWN FOX; \\(jumps\\) over the lazy dog!) Tj T* (Page 1 of 1) Tj ET',
    '0.2 0.4 0.8 rg 72 600 m 300 600 l 300 640 l 72 640 l h f',
    '1 0 0 RG 2 w 72 590 m 540 590 l S',
    'q 64 0 0 64 72 500 cm /Im1 Do Q',
  ];
  const content = lines.join('\n');
  const pixels = new Uint8Array(IMAGE_SIDE * IMAGE_SIDE * 3);
  for (let i = 0; i < pixels.length; i++) pixels[i] = (i * 37) & 0xff;
  const image = deflate(pixels);
  const objects: Uint8Array[][] = [
    [ascii('<< /Type /Catalog /Pages 2 0 R >>')],
    [ascii('<< /Type /Pages /Kids [3 0 R] /Count 1 >>')],
    [
      ascii(
        '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R ' +
          '/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> /XObject << /Im1 8 0 R >> >> >>',
      ),
    ],
    [ascii(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`)],
    [ascii('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>')],
    [ascii('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>')],
    [ascii('<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>')],
    [
      ascii(
        `<< /Type /XObject /Subtype /Image /Width ${IMAGE_SIDE} /Height ${IMAGE_SIDE} /ColorSpace /DeviceRGB ` +
          `/BitsPerComponent 8 /Filter /FlateDecode /Length ${image.length} >>\nstream\n`,
      ),
      image,
      ascii('\nendstream'),
    ],
  ];
  const parts: Uint8Array[] = [ascii('%PDF-1.4\n')];
  let length = parts[0].length;
  const offsets: number[] = [];
  const add = (part: Uint8Array) => {
    parts.push(part);
    length += part.length;
  };
  objects.forEach((pieces, i) => {
    offsets.push(length);
    add(ascii(`${i + 1} 0 obj\n`));
    pieces.forEach(add);
    add(ascii('\nendobj\n'));
  });
  const xref = length;
  add(
    ascii(
      `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n` +
        offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('') +
        `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`,
    ),
  );
  const out = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** What the warm-up needs of pdf.js: loading bytes on the worker to warm. */
export interface WarmUpLoader {
  (bytes: Uint8Array): { promise: Promise<WarmUpDocument> };
}

interface WarmUpDocument {
  getPage(n: number): Promise<{ getOperatorList(): Promise<unknown> }>;
  destroy(): Promise<void>;
}

/** Parses the warm-up page on the loader's worker; failures are of no consequence and are dropped. */
export async function warmUp(load: WarmUpLoader): Promise<void> {
  let doc: WarmUpDocument | null = null;
  try {
    doc = await load(warmUpDocument()).promise;
    await (await doc.getPage(1)).getOperatorList();
  } catch {
    // A worker that cannot parse the page is no worse off than a cold one.
  } finally {
    await doc?.destroy().catch(() => {});
  }
}
