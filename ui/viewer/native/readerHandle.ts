// One back-end reader session as the page sees it, and the rules that decide whether a session is
// worth keeping.

export type NativeRendererName = 'pdfium' | 'native' | string;

/** The answer of `open_native_reader`. */
export interface ReaderOpenResult {
  token: string;
  pages: number;
  /** Page 1's size as the serving renderer reports it. */
  width: number;
  height: number;
  fileBytes: number;
  renderer: NativeRendererName;
}

export interface ReaderHandle extends ReaderOpenResult {
  closed: boolean;
  /** A render failed: the session stays open but draws nothing more. */
  disabled: boolean;
  /** The running request for page 1's full image, settled either way. */
  prefetch?: Promise<void>;
}

/** Sessions opened by path are kept for files of at least 8 MiB… */
export const KEEP_FILE_BYTES = 8_388_608;
/** …or for a first page of at least this area in the renderer's units. */
export const KEEP_PAGE_AREA = 3_000_000;
/** Page 1 is fetched ahead at this width when the image stays within the pixel limit. */
export const PREFETCH_WIDTH = 1920;
export const MAX_NATIVE_PIXELS = 16_000_000;
export const MAX_NATIVE_SIDE = 8192;
/** Sessions served by the fallback renderer draw pages only up to this many device pixels a side. */
export const FALLBACK_MAX_SIDE = 1920;

export type Crop = [number, number, number, number];
export const FULL_CROP: Crop = [0, 0, 1, 1];

/** The open answer when it has the expected shape, else null. */
export function readOpenResult(value: unknown): ReaderOpenResult | null {
  if (!value || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  const finite = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);
  if (typeof v.token !== 'string' || v.token === '') return null;
  if (!finite(v.pages) || !Number.isInteger(v.pages) || v.pages < 1) return null;
  if (!finite(v.width) || !finite(v.height) || v.width <= 0 || v.height <= 0) return null;
  if (!finite(v.fileBytes) || v.fileBytes < 0) return null;
  if (typeof v.renderer !== 'string') return null;
  return { token: v.token, pages: v.pages, width: v.width, height: v.height, fileBytes: v.fileBytes, renderer: v.renderer };
}

/** Whether a session opened by path is kept: a large file or a very large first page. */
export function keepsSession(result: ReaderOpenResult): boolean {
  return result.fileBytes >= KEEP_FILE_BYTES || result.width * result.height >= KEEP_PAGE_AREA;
}

/**
 * Whether a probe of a file of `fileBytes` whose first page measures `pageArea` (in points, as
 * pdf.js reads it) may answer a session that is kept. The area is compared with half the keep
 * area, as the serving renderer may measure the page a little differently; below that, opening
 * need not wait for the probe's answer.
 */
export function mayKeepSession(fileBytes: number, pageArea: number): boolean {
  return fileBytes >= KEEP_FILE_BYTES || pageArea >= KEEP_PAGE_AREA / 2;
}

/** The size of page 1's ahead-of-time image, or null when it would exceed the pixel limit. */
export function prefetchSize(result: ReaderOpenResult): { width: number; height: number } | null {
  const height = Math.ceil((PREFETCH_WIDTH * result.height) / result.width);
  if (!Number.isFinite(height) || height < 1 || PREFETCH_WIDTH * height > MAX_NATIVE_PIXELS) return null;
  return { width: PREFETCH_WIDTH, height };
}

/** True when each crop value is within 1e-5 of the whole page's [0, 0, 1, 1]. */
export function isFullCrop(crop: readonly number[]): boolean {
  return crop.length === 4 && crop.every((v, i) => Math.abs(v - FULL_CROP[i]) <= 1e-5);
}
