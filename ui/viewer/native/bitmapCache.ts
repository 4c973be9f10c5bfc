// Decoded native images, oldest first, within a budget of 64 MiB of pixels (4 bytes each). Evicted
// images are released at once.

import { isFullCrop, type Crop } from './readerHandle';

export const NATIVE_CACHE_BUDGET = 67_108_864;

/** A decoded image: ImageBitmap in the page, anything with a size and close() in tests. */
export interface DecodedImage {
  readonly width: number;
  readonly height: number;
  close(): void;
}

export interface NativeBitmapEntry<B extends DecodedImage = DecodedImage> {
  token: string;
  page: number;
  width: number;
  height: number;
  crop: Crop;
  bitmap: B;
  cost: number;
}

/** The cache key: token, page, requested size and the crop in billionths. */
export function nativeCacheKey(token: string, page: number, width: number, height: number, crop: readonly number[]): string {
  return JSON.stringify([token, page, width, height, crop.map((v) => Math.round(v * 1_000_000_000))]);
}

export class NativeBitmapCache<B extends DecodedImage = DecodedImage> {
  private readonly entries = new Map<string, NativeBitmapEntry<B>>();
  private total = 0;

  constructor(readonly budget = NATIVE_CACHE_BUDGET) {}

  /** The bytes held now. */
  get cost(): number {
    return this.total;
  }

  get size(): number {
    return this.entries.size;
  }

  keys(): string[] {
    return Array.from(this.entries.keys());
  }

  /** The entry under the key, moved to the newest end. */
  get(key: string): NativeBitmapEntry<B> | undefined {
    const entry = this.entries.get(key);
    if (entry) this.touch(key, entry);
    return entry;
  }

  /**
   * Adds an image and answers the entry kept under the key: an existing entry stays (the new
   * image is then released), else the oldest entries give way until the new one fits.
   */
  add(key: string, item: Omit<NativeBitmapEntry<B>, 'cost'>): NativeBitmapEntry<B> {
    const existing = this.entries.get(key);
    if (existing) {
      if (existing.bitmap !== item.bitmap) item.bitmap.close();
      this.touch(key, existing);
      return existing;
    }
    const cost = item.bitmap.width * item.bitmap.height * 4;
    for (const [oldKey, old] of this.entries) {
      if (this.total + cost <= this.budget) break;
      this.remove(oldKey, old);
    }
    const entry = { ...item, cost };
    this.entries.set(key, entry);
    this.total += cost;
    return entry;
  }

  /**
   * A whole-page image of the session's page made at least width × height pixels large (the
   * smallest such one), moved to the newest end.
   */
  findFullPage(token: string, page: number, width: number, height: number): NativeBitmapEntry<B> | undefined {
    let best: [string, NativeBitmapEntry<B>] | undefined;
    for (const [key, e] of this.entries) {
      if (e.token !== token || e.page !== page || !isFullCrop(e.crop)) continue;
      if (e.width < width || e.height < height) continue;
      if (!best || e.cost < best[1].cost) best = [key, e];
    }
    if (best) this.touch(best[0], best[1]);
    return best?.[1];
  }

  /** Releases every image of a session (matched exactly by its token). */
  evictToken(token: string): void {
    for (const [key, e] of Array.from(this.entries)) if (e.token === token) this.remove(key, e);
  }

  private touch(key: string, entry: NativeBitmapEntry<B>): void {
    this.entries.delete(key);
    this.entries.set(key, entry);
  }

  private remove(key: string, entry: NativeBitmapEntry<B>): void {
    this.entries.delete(key);
    this.total -= entry.cost;
    entry.bitmap.close();
  }
}

/** The page's one cache of native images. */
export const nativeBitmaps = new NativeBitmapCache();
