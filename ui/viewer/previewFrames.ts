// Preview frames: scaled copies of fully rendered pages, shown stretched while a page re-renders,
// is zoomed or scrolls back into view. At most 1200 px a side, 32 MiB in all, oldest evicted first.

export const FRAME_MAX_SIDE = 1200;
export const FRAME_BUDGET = 32 * 1024 * 1024;

/** What the cache needs of a canvas: its size, which it sets to 0 × 0 to free an evicted copy. */
export interface FrameCanvas {
  width: number;
  height: number;
}

interface Frame<C> {
  pdf: object;
  canvas: C;
  bytes: number;
}

/** The size of a frame copy of a canvas: scaled by min(1, 1200 / width, 1200 / height), each side rounded, at least 1 px. */
export function frameSize(width: number, height: number): { width: number; height: number } {
  const s = Math.min(1, FRAME_MAX_SIDE / width, FRAME_MAX_SIDE / height);
  return { width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) };
}

export class PreviewFrameCache<C extends FrameCanvas> {
  private frames = new Map<string, Frame<C>>();
  private total = 0;

  /** copy(source, width, height) draws the source scaled into a new canvas of that size. */
  constructor(
    private readonly copy: (source: C, width: number, height: number) => C,
    private readonly budget = FRAME_BUDGET,
  ) {}

  get usedBytes(): number {
    return this.total;
  }
  get size(): number {
    return this.frames.size;
  }
  keys(): string[] {
    return Array.from(this.frames.keys());
  }

  private drop(key: string): void {
    const frame = this.frames.get(key);
    if (!frame) return;
    this.frames.delete(key);
    this.total -= frame.bytes;
    frame.canvas.width = 0;
    frame.canvas.height = 0;
  }

  /** Stores a scaled copy of a fully rendered canvas under the key, replacing an older one, evicting the oldest beyond the budget. */
  store(key: string, pdf: object, source: C): void {
    if (source.width <= 0 || source.height <= 0) return;
    const { width, height } = frameSize(source.width, source.height);
    const bytes = width * height * 4;
    this.drop(key);
    if (bytes > this.budget) return;
    for (const oldest of this.frames.keys()) {
      if (this.total + bytes <= this.budget) break;
      this.drop(oldest);
    }
    this.frames.set(key, { pdf, canvas: this.copy(source, width, height), bytes });
    this.total += bytes;
  }

  /** The frame of a key, moved to the newest end. */
  get(key: string): C | undefined {
    const frame = this.frames.get(key);
    if (!frame) return undefined;
    this.frames.delete(key);
    this.frames.set(key, frame);
    return frame.canvas;
  }

  /** Drops every frame of a document. */
  dropDocument(pdf: object): void {
    for (const [key, frame] of Array.from(this.frames)) if (frame.pdf === pdf) this.drop(key);
  }
}

const numbers = new WeakMap<object, number>();
let counter = 0;

/** A number for a document or a backdrop byte array, given on first use and never reused while it lives. */
export function objectNumber(value: object): number {
  let n = numbers.get(value);
  if (n === undefined) {
    n = ++counter;
    numbers.set(value, n);
  }
  return n;
}

/** The key of a page's frame: document, page, view rotation, search text and backdrop. */
export function frameKey(pdf: object, page: number, rotation: number, query: string, backdrop?: object | null): string {
  return JSON.stringify([objectNumber(pdf), page, rotation, query, backdrop ? objectNumber(backdrop) : 0]);
}
