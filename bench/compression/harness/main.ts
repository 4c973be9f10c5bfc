// The page side of the compression benchmark: the page's own compressPdf and mergePdfs, timed in
// the page on files the driver serves.

import { PDFDocument } from 'pdf-lib';
import { compressPdf } from '../../../ui/tools/compress/compressPdf';
import { compressionLevel } from '../../../ui/tools/compress/levels';
import { mergePdfs } from '../../../ui/tools/merge/mergePdfs';

async function fetchBytes(url: string): Promise<Uint8Array> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

async function upload(url: string, bytes: Uint8Array): Promise<void> {
  const response = await fetch(url, { method: 'PUT', body: bytes as Uint8Array<ArrayBuffer> });
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
}

/**
 * The bytes as the Compress PDF screen receives them: a file encrypted with an owner password only
 * is decrypted when it is opened, before compression starts (so this is not timed).
 */
async function openable(bytes: Uint8Array): Promise<Uint8Array> {
  try {
    await PDFDocument.load(bytes, { updateMetadata: false });
    return bytes;
  } catch (error) {
    if (!/encrypted/i.test(String(error))) throw error;
    const secure = await import('@cantoo/pdf-lib');
    const doc = await secure.PDFDocument.load(bytes.slice(), { password: '', updateMetadata: false });
    return doc.save();
  }
}

declare global {
  interface Window {
    zarvoBench: {
      compress(input: string, output: string): Promise<{ ms: number; size: number; images: number; skipped: number; reduced: boolean }>;
      merge(a: string, b: string, output: string): Promise<{ ms: number; size: number }>;
    };
  }
}

window.zarvoBench = {
  async compress(input, output) {
    const bytes = await openable(await fetchBytes(input));
    const started = performance.now();
    const result = await compressPdf(bytes, compressionLevel('recommended'));
    const ms = performance.now() - started;
    await upload(output, result.bytes);
    return { ms, size: result.bytes.length, images: result.images, skipped: result.skipped, reduced: result.reduced };
  },
  async merge(a, b, output) {
    const first = await fetchBytes(a);
    const second = await fetchBytes(b);
    const started = performance.now();
    const merged = await mergePdfs([
      { bytes: first, rotation: 0 },
      { bytes: second, rotation: 0 },
    ]);
    const ms = performance.now() - started;
    await upload(output, merged);
    return { ms, size: merged.length };
  },
};
document.title = 'ready';
