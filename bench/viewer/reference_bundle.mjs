// Writes the viewer benchmark's bare pdf.js yardstick as one classic page script: pdf.js from
// ui/node_modules (the version the page is built with) turned from a module into a function, its
// worker module as text, and reference.js. A classic script can be evaluated in any page and put in
// the real program's $ZARVO_TEST_SCRIPT; nothing of it touches the page's own pdf.js.
// Usage: node bench/viewer/reference_bundle.mjs OUT.js   (run.sh calls it)

import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
const build = here('../../ui/node_modules/pdfjs-dist/build/');

/** The module's text as a function body that returns its exports. */
function moduleAsFunctionBody(source) {
  const m = /export\s*\{([^}]*)\}\s*;?\s*$/.exec(source);
  if (!m) throw new Error('pdf.min.mjs: no export list at its end');
  const exports = m[1].split(',').map((item) => {
    const [local, exported = local] = item.trim().split(/\s+as\s+/);
    return `${exported}: ${local}`;
  });
  const body = source
    .slice(0, m.index)
    .replaceAll('import.meta.url', 'location.href')
    .replace('globalThis.pdfjsLib = {}', '{}');
  return `'use strict';\n${body}\nreturn { ${exports.join(', ')} };`;
}

const out = process.argv[2];
if (!out) {
  console.error('usage: node reference_bundle.mjs OUT.js');
  process.exit(2);
}
const pdfjs = moduleAsFunctionBody(readFileSync(`${build}pdf.min.mjs`, 'utf8'));
const worker = readFileSync(`${build}pdf.worker.min.mjs`, 'utf8');
const reference = readFileSync(here('reference.js'), 'utf8');
writeFileSync(
  out,
  `(function () {\nconst workerSource = ${JSON.stringify(worker)};\nlet pdfjsModule = null;\nfunction loadPdfjs() {\n  return (pdfjsModule ??= (function () {\n${pdfjs}\n})());\n}\n${reference}\n})();\n`,
);
