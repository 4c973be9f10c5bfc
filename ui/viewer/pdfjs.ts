// pdf.js with its worker module, set up once for the whole page.
//
// The page runs under a content security policy that allows only its own scripts and workers and no
// eval, so pdf.js runs with eval off, its worker comes from the bundle's own asset, and the character
// maps and standard fonts it may ask for are the bundle's own assets too (their file names carry
// content hashes, so they are looked up by name here rather than fetched from a folder address).

import * as pdfjs from 'pdfjs-dist';
import type { DocumentInitParameters } from 'pdfjs-dist/types/src/display/api';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;

const cMapUrls = import.meta.glob('/node_modules/pdfjs-dist/cmaps/*.bcmap', { query: '?url', import: 'default', eager: true }) as Record<string, string>;
const fontUrls = import.meta.glob(['/node_modules/pdfjs-dist/standard_fonts/*.pfb', '/node_modules/pdfjs-dist/standard_fonts/*.ttf'], {
  query: '?url',
  import: 'default',
  eager: true,
}) as Record<string, string>;

function byFileName(urls: Record<string, string>, strip: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const [path, url] of Object.entries(urls)) {
    const name = path.slice(path.lastIndexOf('/') + 1);
    out.set(strip ? name.slice(0, name.length - strip.length) : name, url);
  }
  return out;
}

const cMaps = byFileName(cMapUrls, '.bcmap');
const standardFonts = byFileName(fontUrls, '');

async function fetchBytes(url: string): Promise<Uint8Array> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

/** Packed character maps from the bundle's assets, by CMap name. */
class AssetCMapReaderFactory {
  constructor(_options?: unknown) {}
  async fetch({ name }: { name: string }): Promise<{ cMapData: Uint8Array; isCompressed: boolean }> {
    const url = cMaps.get(name);
    if (!url) throw new Error(`Unable to load binary CMap ${name}`);
    return { cMapData: await fetchBytes(url), isCompressed: true };
  }
}

/** The standard font programs from the bundle's assets, by file name. */
class AssetStandardFontDataFactory {
  constructor(_options?: unknown) {}
  async fetch({ filename }: { filename: string }): Promise<Uint8Array> {
    const url = standardFonts.get(filename);
    if (!url) throw new Error(`Unable to load font data ${filename}`);
    return fetchBytes(url);
  }
}

// All documents share one worker, so that opening a document does not start and parse a new worker
// each time. Destroying a document stops its tasks in the worker; the worker itself stays.
let worker: InstanceType<typeof pdfjs.PDFWorker> | null = null;

export function sharedWorker(): InstanceType<typeof pdfjs.PDFWorker> {
  if (!worker || worker.destroyed) worker = new pdfjs.PDFWorker();
  return worker;
}

/** The parameters every document of the page is loaded with; pdf.js always gets its own copy of the bytes. */
export function documentParameters(bytes: Uint8Array): DocumentInitParameters {
  return {
    data: bytes.slice(),
    worker: sharedWorker(),
    isEvalSupported: false,
    useWorkerFetch: false,
    cMapPacked: true,
    CMapReaderFactory: AssetCMapReaderFactory as unknown as DocumentInitParameters['CMapReaderFactory'],
    StandardFontDataFactory: AssetStandardFontDataFactory as unknown as DocumentInitParameters['StandardFontDataFactory'],
    // Documents are shown, never edited through pdf.js: no scripting and no XFA layers.
    enableXfa: false,
  };
}

export { pdfjs };
export type { PDFDocumentProxy, PDFPageProxy, PageViewport, RenderTask } from 'pdfjs-dist';
