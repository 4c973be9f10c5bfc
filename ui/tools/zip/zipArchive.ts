// ZIP archives made in the page with JSZip (loaded on first use): the ZIP tool's archive of its
// list and the single-document archive of "Pack ZIP", with their entry and archive names.

import { invokeBytes } from '../../foundation/bridge';

/** The most the ZIP tool's inputs may hold together, in bytes. */
export const ZIP_INPUT_LIMIT = 100_000_000;
/** Above this list total the tool warns about mail size. */
export const ZIP_WARNING_THRESHOLD = 25_000_000;
/** Names the ZIP tool takes from the page's own file field or a drop. */
export const ZIP_INPUT_PATTERN = /\.(pdf|jpe?g|png|webp|gif|bmp|tiff?|heic|avif)$/i;

/** One entry of the ZIP tool's list. */
export interface ZipItem {
  id: number;
  name: string;
  size: number;
  path?: string;
  file?: File;
}

export interface BuiltArchive {
  name: string;
  bytes: Uint8Array;
}

export const TOO_LARGE = 'Choose up to 100 MB of input files per ZIP.';
export const EMPTY_LIST = 'Add files to get started.';

/** A name with the characters that cannot stand in an entry name replaced by "_". */
export function safeEntryName(name: string): string {
  return name.replace(/[\\/:*?"<>|\u0000-\u001f]/g, '_');
}

/**
 * The entry name of an item: the safe name, or, when that is taken in the archive (ignoring letter
 * case), the name with " (2)", " (3)" and so on before its last dot. The chosen name joins `used`.
 */
export function uniqueEntryName(name: string, used: Set<string>): string {
  const safe = safeEntryName(name);
  const dot = safe.lastIndexOf('.');
  const stem = dot >= 0 ? safe.slice(0, dot) : safe;
  const extension = dot >= 0 ? safe.slice(dot) : '';
  let candidate = safe;
  for (let n = 2; used.has(candidate.toLowerCase()); n++) candidate = `${stem} (${n})${extension}`;
  used.add(candidate.toLowerCase());
  return candidate;
}

/** "files_" and the UTC date and time as 14 digits, then ".zip". */
export function archiveName(now: Date = new Date()): string {
  const p = (n: number, width = 2) => String(n).padStart(width, '0');
  return `files_${p(now.getUTCFullYear(), 4)}${p(now.getUTCMonth() + 1)}${p(now.getUTCDate())}${p(now.getUTCHours())}${p(now.getUTCMinutes())}${p(now.getUTCSeconds())}.zip`;
}

/**
 * The stem of "Pack ZIP": the last component of the tab's name ("Document.pdf" when it is empty)
 * without a final ".pdf" in any case, or "document" when nothing is left.
 */
export function packStem(tabName: string): string {
  const parts = tabName.replace(/\\/g, '/').split('/');
  const last = parts[parts.length - 1] || 'Document.pdf';
  return last.replace(/\.pdf$/i, '') || 'document';
}

async function loadJsZip() {
  return (await import('jszip')).default;
}

/** A new archive holding the named entries in order, compressed with DEFLATE. */
export async function zipEntries(entries: Array<{ name: string; bytes: Uint8Array }>): Promise<Uint8Array> {
  const JSZip = await loadJsZip();
  const zip = new JSZip();
  for (const entry of entries) zip.file(entry.name, entry.bytes, { binary: true });
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

/** The bytes of a list item: its browser file, or the file read by the back-end. */
export async function itemBytes(item: ZipItem): Promise<Uint8Array> {
  if (item.file) return new Uint8Array(await item.file.arrayBuffer());
  return invokeBytes('read_zip_input', { path: item.path });
}

/**
 * The ZIP tool's archive: one entry per item in list order. The list total is checked before any
 * file is read, and the bytes actually read are counted again, one file at a time.
 */
export async function buildZipArchive(items: readonly ZipItem[], read: (item: ZipItem) => Promise<Uint8Array> = itemBytes, now: Date = new Date()): Promise<BuiltArchive> {
  if (items.length === 0) throw new Error(EMPTY_LIST);
  if (items.reduce((sum, item) => sum + item.size, 0) > ZIP_INPUT_LIMIT) throw new Error(TOO_LARGE);
  const JSZip = await loadJsZip();
  const zip = new JSZip();
  const used = new Set<string>();
  let total = 0;
  for (const item of items) {
    const name = uniqueEntryName(item.name, used);
    const bytes = await read(item);
    total += bytes.length;
    if (total > ZIP_INPUT_LIMIT) throw new Error(TOO_LARGE);
    zip.file(name, bytes, { binary: true });
  }
  const bytes = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
  return { name: archiveName(now), bytes };
}

/** A size as the tools show it: millions of bytes with at most two fraction digits, then " MB". */
export function formatMegabytes(bytes: number, locale?: string): string {
  return `${(bytes / 1_000_000).toLocaleString(locale, { maximumFractionDigits: 2 })} MB`;
}
