// Drawn preview sheets by key, most recently used last, within a budget of pixel bytes.

/** What the cache needs of a drawn sheet: its pixel size, and a way to give its memory back. */
export interface CachedSheet {
  width: number;
  height: number;
}

/** 24 MiB of RGBA pixels. */
export const PREVIEW_CACHE_BYTES = 24 * 1024 * 1024;

export class PreviewCache<T extends CachedSheet> {
  private readonly entries = new Map<string, T>();
  private used = 0;

  constructor(
    private readonly budget: number = PREVIEW_CACHE_BYTES,
    private readonly release: (sheet: T) => void = () => {},
  ) {}

  static cost(sheet: CachedSheet): number {
    return sheet.width * sheet.height * 4;
  }

  /** The sheet under the key, moved to the most recent place. */
  get(key: string): T | undefined {
    const hit = this.entries.get(key);
    if (hit === undefined) return undefined;
    this.entries.delete(key);
    this.entries.set(key, hit);
    return hit;
  }

  /**
   * Keeps a sheet, evicting (and releasing) the oldest ones until it fits; a sheet larger than the
   * whole budget is not kept. Answers whether it was kept.
   */
  put(key: string, sheet: T): boolean {
    const cost = PreviewCache.cost(sheet);
    if (cost > this.budget) return false;
    this.remove(key);
    for (const [oldKey, old] of this.entries) {
      if (this.used + cost <= this.budget) break;
      this.entries.delete(oldKey);
      this.used -= PreviewCache.cost(old);
      if (old !== sheet) this.release(old);
    }
    this.entries.set(key, sheet);
    this.used += cost;
    return true;
  }

  /** Drops every sheet and releases it. */
  clear(): void {
    for (const sheet of this.entries.values()) this.release(sheet);
    this.entries.clear();
    this.used = 0;
  }

  get bytes(): number {
    return this.used;
  }

  keys(): string[] {
    return [...this.entries.keys()];
  }

  private remove(key: string): void {
    const old = this.entries.get(key);
    if (old === undefined) return;
    this.entries.delete(key);
    this.used -= PreviewCache.cost(old);
  }
}
