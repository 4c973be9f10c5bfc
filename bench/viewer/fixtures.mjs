// Makes the documents of the viewer benchmark in a folder:
//   text-1000.pdf   1,000 A4 pages of running text (34 lines of Helvetica each);
//   scanned-40mb.pdf  A4 pages that are each one 300 dpi greyscale raster (Flate), ink of text-like
//                     marks on a noisy paper tone so the pages do not compress away; about 40 MB;
//   small-200.pdf   an everyday file: 200 A4 pages of text with a photo-like colour picture (Flate)
//                   on a few of them, written with object streams and a cross-reference stream as
//                   most files are; about 2.5 MB, with its page dictionaries in object streams that
//                   the viewer reads to decide its pages once page 1 is drawn.
// Usage: node bench/viewer/fixtures.mjs FOLDER   (run.sh calls it with a temporary folder)

import { createRequire } from 'node:module';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const require = createRequire(new URL('../../ui/package.json', import.meta.url));
const { PDFDocument, PDFName, StandardFonts, concatTransformationMatrix, drawObject, popGraphicsState, pushGraphicsState } = require('pdf-lib');

const A4 = [595.28, 841.89];

const SENTENCES = [
  'The committee met on Tuesday to review the quarterly figures and the plans for the coming year.',
  'Revenue from the northern region rose by four percent, while costs in the warehouse stayed flat.',
  'Several members asked whether the delivery schedule could be shortened without extra staff.',
  'The treasurer explained that the reserve fund covers at least six months of ordinary expenses.',
  'A new supplier for packaging material was approved after a comparison of three written offers.',
  'The safety inspection in March found no serious faults; two minor repairs were made at once.',
  'Training for the new accounting system will start in May and take place in small groups.',
  'Customers reported fewer late deliveries since the second loading bay opened in January.',
  'The board thanked the volunteers who organised the open day and the charity collection.',
  'Questions about the pension scheme should be sent in writing to the personnel office.',
  'The next meeting will be held in the main hall, and the agenda will be circulated a week before.',
  'Minutes of the previous meeting were read, corrected in one place, and signed by the chair.',
];

/** 1,000 pages of text; every line differs from its neighbours. */
async function textDocument(pages = 1000, lines = 34) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  for (let p = 1; p <= pages; p++) {
    const page = doc.addPage(A4);
    page.drawText(`Section ${p}: minutes and notes`, { x: 56, y: A4[1] - 64, size: 15, font: bold });
    for (let i = 0; i < lines; i++) {
      const sentence = SENTENCES[(p * 7 + i * 5) % SENTENCES.length];
      page.drawText(`${i + 1}. ${sentence}`, { x: 56, y: A4[1] - 96 - i * 20, size: 10.5, font });
    }
    page.drawText(`Page ${p} of ${pages}`, { x: A4[0] / 2 - 30, y: 36, size: 9, font });
  }
  return doc.save();
}

/** A xorshift generator of numbers in [0, 1), the same sequence for the same seed. */
function seededRandom(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return (s >>> 0) / 4294967296;
  };
}

/** A 300 dpi greyscale A4 raster: paper tone with noise, dark word-shaped marks in lines of text. */
function scannedRaster(seed, width = 2480, height = 3508) {
  const random = seededRandom(seed);
  const px = new Uint8Array(width * height);
  for (let i = 0; i < px.length; i++) px[i] = 232 + ((random() * 8) | 0);
  const margin = 240;
  for (let top = 300; top + 44 < height - 300; top += 78) {
    let x = margin;
    while (x < width - margin) {
      const word = 60 + ((random() * 260) | 0);
      const end = Math.min(x + word, width - margin);
      for (let y = top; y < top + 44; y++) {
        const row = y * width;
        for (let c = x; c < end; c++) if (random() < 0.62) px[row + c] = (random() * 70) | 0;
      }
      x = end + 28 + ((random() * 20) | 0);
    }
  }
  return { width, height, px };
}

/** Pages of one raster each until the file holds about the wanted number of bytes. */
async function scannedDocument(targetBytes = 40 * 1024 * 1024) {
  const doc = await PDFDocument.create();
  let total = 0;
  let last = 0;
  for (let n = 1; total + last / 2 < targetBytes; n++) {
    const { width, height, px } = scannedRaster(n * 2654435761);
    const data = deflateSync(px, { level: 6 });
    total += data.length;
    last = data.length;
    const image = doc.context.register(
      doc.context.stream(data, { Type: 'XObject', Subtype: 'Image', Width: width, Height: height, ColorSpace: 'DeviceGray', BitsPerComponent: 8, Filter: 'FlateDecode' }),
    );
    const page = doc.addPage(A4);
    page.node.setXObject(PDFName.of('Scan'), image);
    page.pushOperators(pushGraphicsState(), concatTransformationMatrix(A4[0], 0, 0, A4[1], 0, 0), drawObject('Scan'), popGraphicsState());
  }
  return doc.save({ useObjectStreams: false });
}

/** A photo-like RGB raster: smooth colour fields with grain, so that it compresses as little as a photo. */
function photoRaster(seed, width, height) {
  const random = seededRandom(seed);
  const waves = [0, 1, 2].map(() => [1 + random() * 5, 1 + random() * 5, random() * 6]);
  const px = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const u = x / width;
      const v = y / height;
      const i = (y * width + x) * 3;
      for (let c = 0; c < 3; c++) {
        const [fu, fv, phase] = waves[c];
        const tone = 128 + 70 * Math.sin(fu * u * 3 + phase) * Math.cos(fv * v * 2) + 30 * Math.sin((u + v) * 4 * fu);
        px[i + c] = Math.max(0, Math.min(255, tone + (random() - 0.5) * 16));
      }
    }
  }
  return { width, height, px };
}

/**
 * An everyday document: pages of running text with a heading and a page number, and every
 * `pictureEvery`th page (from page 3) with a colour picture above shorter text. Saved as pdf-lib
 * saves by default: objects in object streams, a cross-reference stream.
 */
async function smallDocument(pages = 200, pictureEvery = 36, pictureSize = [460, 300]) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  for (let p = 1; p <= pages; p++) {
    const page = doc.addPage(A4);
    page.drawText(`Chapter ${Math.ceil(p / 12)}, part ${p}: annual report`, { x: 56, y: A4[1] - 64, size: 15, font: bold });
    let top = A4[1] - 96;
    if (p % pictureEvery === 3) {
      const { width, height, px } = photoRaster(p * 2654435761, ...pictureSize);
      const image = doc.context.register(
        doc.context.stream(deflateSync(px, { level: 6 }), { Type: 'XObject', Subtype: 'Image', Width: width, Height: height, ColorSpace: 'DeviceRGB', BitsPerComponent: 8, Filter: 'FlateDecode' }),
      );
      const shown = [A4[0] - 112, ((A4[0] - 112) * height) / width];
      page.node.setXObject(PDFName.of('Picture'), image);
      page.pushOperators(pushGraphicsState(), concatTransformationMatrix(shown[0], 0, 0, shown[1], 56, top - shown[1]), drawObject('Picture'), popGraphicsState());
      page.drawText(`Figure ${Math.ceil(p / pictureEvery)}: the site in the year under review`, { x: 56, y: top - shown[1] - 18, size: 9, font });
      top -= shown[1] + 44;
    }
    for (let i = 0; top - i * 16 > 60; i++) {
      const sentence = SENTENCES[(p * 5 + i * 7) % SENTENCES.length];
      page.drawText(`${sentence} (${p}.${i + 1})`, { x: 56, y: top - i * 16, size: 10, font });
    }
    page.drawText(`Page ${p} of ${pages}`, { x: A4[0] / 2 - 30, y: 36, size: 9, font });
  }
  return doc.save({ useObjectStreams: true });
}

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node fixtures.mjs FOLDER');
  process.exit(2);
}
const text = await textDocument();
writeFileSync(join(folder, 'text-1000.pdf'), text);
const scanned = await scannedDocument();
writeFileSync(join(folder, 'scanned-40mb.pdf'), scanned);
const small = await smallDocument();
writeFileSync(join(folder, 'small-200.pdf'), small);
console.log(
  `fixtures: text-1000.pdf ${(text.length / 1048576).toFixed(1)} MB, scanned-40mb.pdf ${(scanned.length / 1048576).toFixed(1)} MB, small-200.pdf ${(small.length / 1048576).toFixed(1)} MB`,
);
