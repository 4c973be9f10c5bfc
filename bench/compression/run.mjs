// The compression benchmark's driver: compresses every input at "recommended" with the page's own
// code in Chromium, and with Ghostscript (/ebook) and qpdf in the same run; renders page 1 of every
// output at 100 dpi and compares it with the original's render (PSNR); times a merge of two
// 500-page documents against qpdf. Prints one line per file, then the RATIO lines.
// Usage: node run.mjs WORK-FOLDER HARNESS-FOLDER   (run.sh calls it)

import { execFileSync, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(fileURLToPath(new URL('../../ui/package.json', import.meta.url)));
const { chromium } = require('playwright-core');

const [work, harness] = process.argv.slice(2);
const outDir = (tool) => {
  const dir = join(work, 'out', tool);
  mkdirSync(dir, { recursive: true });
  return dir;
};

// ---- a small server: the harness, the inputs, and uploads of our outputs ------------------------
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.pdf': 'application/pdf' };
const server = createServer((req, res) => {
  const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  if (req.method === 'PUT' && url.startsWith('/out/')) {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      writeFileSync(join(outDir('ours'), url.slice(5).replace(/[/\\]/g, '_')), Buffer.concat(chunks));
      res.end('ok');
    });
    return;
  }
  const base = url.startsWith('/files/') ? work : harness;
  const file = normalize(join(base, url.startsWith('/files/') ? url.slice(7) : url === '/' ? 'index.html' : url));
  if (!file.startsWith(base + sep) && file !== base) {
    res.writeHead(403).end();
    return;
  }
  try {
    const body = readFileSync(file);
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---- helpers ---------------------------------------------------------------------------------
const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const m = Math.floor(v.length / 2);
  return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
};

/** Runs a tool and answers its wall time in ms; qpdf's status 3 (done with warnings) counts as success. */
function timed(command, args) {
  const started = process.hrtime.bigint();
  const r = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 64 << 20 });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (r.status !== 0 && !(command === 'qpdf' && r.status === 3)) throw new Error(`${command} failed (${r.status}): ${r.stderr}`);
  return ms;
}

/** Page 1 rendered at 100 dpi: width, height and RGB samples (from pdftoppm's PPM). */
function renderPage1(pdf) {
  const ppm = execFileSync('pdftoppm', ['-q', '-r', '100', '-f', '1', '-l', '1', '-singlefile', pdf], { maxBuffer: 256 << 20 });
  // P6 header: magic, width, height, maxval, each followed by white space.
  let at = 0;
  const fields = [];
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(ppm[at]))) at++;
    let start = at;
    while (!/\s/.test(String.fromCharCode(ppm[at]))) at++;
    fields.push(ppm.subarray(start, at).toString('latin1'));
  }
  at++;
  return { width: Number(fields[1]), height: Number(fields[2]), data: ppm.subarray(at) };
}

/** Peak signal-to-noise ratio in dB of a render against the original's (capped at 60 dB: no visible difference). */
function psnr(original, other) {
  const width = Math.min(original.width, other.width);
  const height = Math.min(original.height, other.height);
  let sum = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width * 3; x++) {
      const d = original.data[y * original.width * 3 + x] - other.data[y * other.width * 3 + x];
      sum += d * d;
    }
  }
  const mse = sum / (width * height * 3);
  return mse === 0 ? 60 : Math.min(60, 10 * Math.log10((255 * 255) / mse));
}

// ---- compression ---------------------------------------------------------------------------------
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const rows = [];
try {
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => document.title === 'ready');
  const inputs = readdirSync(join(work, 'inputs')).sort();
  console.log('file                              input KB     ours KB      gs KB    qpdf KB   ours ms     gs ms   qpdf ms  psnr ours  psnr gs');
  for (const name of inputs) {
    const input = join(work, 'inputs', name);
    const inputSize = statSync(input).size;
    let ours;
    try {
      ours = await page.evaluate(([i, o]) => window.zarvoBench.compress(i, o), [`/files/inputs/${name}`, `/out/${name}`]);
    } catch (error) {
      // A file the tool refuses (a signed PDF) is reported and left out of the figures.
      const reason = /Signed PDFs cannot be compressed\./.exec(String(error));
      if (!reason) throw error;
      console.log(`${name.padEnd(32)}refused: ${reason[0]}`);
      continue;
    }
    const oursFile = join(outDir('ours'), name);
    const gsFile = join(outDir('gs'), name);
    const qpdfFile = join(outDir('qpdf'), name);
    const gsMs = timed('gs', ['-q', '-dNOPAUSE', '-dBATCH', '-dSAFER', '-sDEVICE=pdfwrite', '-dPDFSETTINGS=/ebook', `-sOutputFile=${gsFile}`, input]);
    const qpdfMs = timed('qpdf', ['--recompress-flate', '--object-streams=generate', input, qpdfFile]);
    const original = renderPage1(input);
    const row = {
      name,
      input: inputSize,
      ours: statSync(oursFile).size,
      gs: statSync(gsFile).size,
      qpdf: statSync(qpdfFile).size,
      oursMs: ours.ms,
      gsMs,
      qpdfMs,
      psnrOurs: psnr(original, renderPage1(oursFile)),
      psnrGs: psnr(original, renderPage1(gsFile)),
    };
    if (row.ours > row.input) throw new Error(`${name}: our output is larger than its input`);
    rows.push(row);
    const kb = (n) => (n / 1024).toFixed(0).padStart(10);
    const ms = (n) => n.toFixed(0).padStart(9);
    console.log(
      `${name.padEnd(32)}${kb(row.input)}${kb(row.ours)}${kb(row.gs)}${kb(row.qpdf)}${ms(row.oursMs)}${ms(row.gsMs)}${ms(row.qpdfMs)}${row.psnrOurs.toFixed(1).padStart(11)}${row.psnrGs.toFixed(1).padStart(9)}`,
    );
  }

  // ---- merge of two 500-page documents -----------------------------------------------------
  const mergeRounds = 3;
  const oursMerge = [];
  const qpdfMerge = [];
  for (let round = 0; round < mergeRounds; round++) {
    const merged = await page.evaluate(([a, b, o]) => window.zarvoBench.merge(a, b, o), ['/files/merge/a.pdf', '/files/merge/b.pdf', '/out/merged.pdf']);
    oursMerge.push(merged.ms);
    qpdfMerge.push(timed('qpdf', ['--empty', '--pages', join(work, 'merge/a.pdf'), join(work, 'merge/b.pdf'), '--', join(outDir('qpdf'), 'merged.pdf')]));
  }
  const pages = execFileSync('qpdf', ['--show-npages', join(outDir('ours'), 'merged.pdf')], { encoding: 'utf8' }).trim();
  if (pages !== '1000') throw new Error(`the merged file has ${pages} pages`);
  console.log(`merge of 2 × 500 pages: ours ${median(oursMerge).toFixed(0)} ms, qpdf ${median(qpdfMerge).toFixed(0)} ms (medians of ${mergeRounds})`);
  console.log(`size vs qpdf (median): ${median(rows.map((r) => r.ours / r.qpdf)).toFixed(3)}`);

  console.log(`RATIO size_vs_gs ${median(rows.map((r) => r.ours / r.gs)).toFixed(3)}`);
  console.log(`RATIO time_vs_gs ${median(rows.map((r) => r.oursMs / r.gsMs)).toFixed(3)}`);
  console.log(`RATIO psnr_vs_gs ${median(rows.map((r) => r.psnrOurs / r.psnrGs)).toFixed(3)}`);
  console.log(`RATIO merge_vs_qpdf ${(median(oursMerge) / median(qpdfMerge)).toFixed(3)}`);
} finally {
  await browser.close();
  server.close();
}
