// The benchmark's inputs, made at run time in a work folder: scans made from pages of the shared
// corpus rendered at 300 dpi (JPEG scans, and one Flate scan as some scanners write them), the
// largest files of the corpus, and two 500-page documents for the merge.
// Usage: node fixtures.mjs WORK-FOLDER CORPUS-FOLDER   (run.sh calls it)

import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, readdirSync, readFileSync, statSync, copyFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(fileURLToPath(new URL('../../ui/package.json', import.meta.url)));
const { PDFDocument, StandardFonts, rgb } = require('pdf-lib');

const [work, corpus] = process.argv.slice(2);
if (!work || !corpus) {
  console.error('usage: node fixtures.mjs WORK CORPUS');
  process.exit(2);
}
const inputs = join(work, 'inputs');
const renders = join(work, 'renders');
mkdirSync(inputs, { recursive: true });
mkdirSync(renders, { recursive: true });

/** Pages of a corpus file rendered at 300 dpi as JPEG (or PNG) files; answers their paths. */
function render(file, pages, format) {
  const prefix = join(renders, `${file.replace(/\.pdf$/, '')}-${format}`);
  const args = ['-q', '-r', '300', '-f', '1', '-l', String(pages)];
  if (format === 'jpeg') args.push('-jpeg', '-jpegopt', 'quality=90');
  else args.push('-png');
  execFileSync('pdftoppm', [...args, join(corpus, file), prefix]);
  const base = prefix.slice(renders.length + 1);
  return readdirSync(renders)
    .filter((f) => f.startsWith(base + '-'))
    .sort()
    .map((f) => join(renders, f));
}

/** A scanned document: one letter page per picture, the picture over the whole page. */
async function scan(name, pictures, format) {
  const doc = await PDFDocument.create();
  for (const path of pictures) {
    const bytes = readFileSync(path);
    const image = format === 'jpeg' ? await doc.embedJpg(bytes) : await doc.embedPng(bytes);
    doc.addPage([612, 792]).drawImage(image, { x: 0, y: 0, width: 612, height: 792 });
  }
  writeFileSync(join(inputs, name), await doc.save());
}

// Scans of pages with photographs, drawings and text.
await scan('scan-photos.pdf', render('issue1905.pdf', 2, 'jpeg'), 'jpeg');
await scan('scan-article.pdf', render('issue5549.pdf', 3, 'jpeg'), 'jpeg');
await scan('scan-forms.pdf', render('issue17069.pdf', 2, 'jpeg'), 'jpeg');
await scan('scan-mixed.pdf', [...render('highlights.pdf', 1, 'jpeg'), ...render('bug1743245.pdf', 1, 'jpeg')], 'jpeg');
await scan('scan-flate.pdf', render('pdkids.pdf', 1, 'png'), 'png');

// The largest files of the corpus, as they are.
const largest = readdirSync(corpus)
  .filter((f) => f.endsWith('.pdf'))
  .map((f) => ({ f, size: statSync(join(corpus, f)).size }))
  .sort((a, b) => b.size - a.size)
  .slice(0, 6);
for (const { f } of largest) copyFileSync(join(corpus, f), join(inputs, `corpus-${f}`));

// Two 500-page documents for the merge: text and a small picture on every page.
const mergeDir = join(work, 'merge');
mkdirSync(mergeDir, { recursive: true });
for (const label of ['a', 'b']) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= 500; i++) {
    const page = doc.addPage([612, 792]);
    for (let line = 0; line < 40; line++) page.drawText(`Document ${label}, page ${i}, line ${line + 1}: the quick brown fox jumps over the lazy dog.`, { x: 40, y: 740 - line * 17, size: 10, font });
    page.drawRectangle({ x: 40, y: 40, width: 200, height: 20, color: rgb((i % 7) / 7, 0.3, 0.6) });
  }
  writeFileSync(join(mergeDir, `${label}.pdf`), await doc.save());
}
console.log(`inputs: ${readdirSync(inputs).length} files (scans from the corpus and its ${largest.length} largest files)`);
