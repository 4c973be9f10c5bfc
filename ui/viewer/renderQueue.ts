// The render queue: at most two page renderings (pdf.js or native) at once; the page being opened
// or navigated to first, then the other pages, then thumbnails and previews.

export const MAX_RUNNING_RENDERS = 2;
export const RENDER_CANCELLED = 'Render cancelled';

/** 0: the page the view is opening or going to; 1: other pages; 2: thumbnails and previews. */
export type SlotPriority = 0 | 1 | 2;

interface Entry {
  priority: SlotPriority;
  order: number;
  signal?: AbortSignal;
  resolve: (release: () => void) => void;
  reject: (error: Error) => void;
  onAbort?: () => void;
}

/** The error of a rendering given up because its page no longer needs it. */
export function renderCancelled(): Error {
  return new Error(RENDER_CANCELLED);
}

/** A queue of render slots; the page uses one shared queue, tests make their own. */
export class RenderQueue {
  private queue: Entry[] = [];
  private running = 0;
  private scheduled = false;
  private counter = 0;
  /** The priorities each hold keeps waiting: the hold's lowest held priority, per hold. */
  private holds: SlotPriority[] = [];

  constructor(private readonly limit = MAX_RUNNING_RENDERS) {}

  /** Renders holding a slot now. */
  get active(): number {
    return this.running;
  }
  /** Requests waiting for a slot. */
  get waiting(): number {
    return this.queue.length;
  }

  /**
   * Keeps the requests of priority `from` and below (2: thumbnails and previews; 1: every page
   * except the one being opened too) waiting until the answer is called or `ms` have passed, so
   * that the page being opened takes the first slot and the worker alone.
   */
  hold(ms: number, from: SlotPriority = 2): () => void {
    this.holds.push(from);
    let released = false;
    const release = () => {
      if (released) return;
      released = true;
      clearTimeout(timer);
      this.holds.splice(this.holds.indexOf(from), 1);
      this.schedule();
    };
    const timer = setTimeout(release, ms);
    return release;
  }

  /**
   * Waits for a slot; answers its release function. Rejected with "Render cancelled" when the
   * signal aborts first. `priority` true stands for thumbnails and previews, false for pages.
   * A slot given out comes back when its release is called or its signal aborts, whichever comes
   * first: a drawing given up never keeps it while its work winds down.
   */
  acquire(priority: boolean | SlotPriority, signal?: AbortSignal): Promise<() => void> {
    if (signal?.aborted) return Promise.reject(renderCancelled());
    return new Promise((resolve, reject) => {
      const level: SlotPriority = priority === true ? 2 : priority === false ? 1 : priority;
      const entry: Entry = { priority: level, order: this.counter++, signal, resolve, reject };
      if (signal) {
        entry.onAbort = () => {
          const at = this.queue.indexOf(entry);
          if (at >= 0) {
            this.queue.splice(at, 1);
            reject(renderCancelled());
          }
        };
        signal.addEventListener('abort', entry.onAbort, { once: true });
      }
      this.queue.push(entry);
      this.schedule();
    });
  }

  private schedule(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    setTimeout(() => {
      this.scheduled = false;
      this.run();
    }, 0);
  }

  private run(): void {
    this.queue.sort((a, b) => a.priority - b.priority || a.order - b.order);
    while (this.running < this.limit && this.queue.length > 0) {
      if (this.holds.some((from) => this.queue[0].priority >= from)) break;
      const entry = this.queue.shift()!;
      if (entry.signal && entry.onAbort) entry.signal.removeEventListener('abort', entry.onAbort);
      if (entry.signal?.aborted) {
        entry.reject(renderCancelled());
        continue;
      }
      this.running++;
      let released = false;
      const release = () => {
        if (released) return;
        released = true;
        entry.signal?.removeEventListener('abort', release);
        this.running--;
        this.schedule();
      };
      entry.signal?.addEventListener('abort', release, { once: true });
      entry.resolve(release);
    }
  }
}

const shared = new RenderQueue();

/** A slot of the page's render queue (low priority for thumbnails and previews; `first` for the page being opened). */
export function acquireRenderSlot(lowPriority: boolean, signal?: AbortSignal, first = false): Promise<() => void> {
  return shared.acquire(lowPriority ? 2 : first ? 0 : 1, signal);
}

/** Holds every drawing but the page being opened back for at most `ms` (see RenderQueue.hold). */
export function holdRendersForOpening(ms: number): () => void {
  return shared.hold(ms, 1);
}

/** The longest a key motion holds the drawing back, should its end never be noted. */
const MOVING_HOLD_LIMIT_MS = 10_000;

/**
 * Holds every drawing but the page being opened or navigated to back until the answer is called
 * (at most MOVING_HOLD_LIMIT_MS): while held keys move the view, the pages it passes are not drawn,
 * and the pages where it stops are drawn once it has stopped.
 */
export function holdRendersWhileMoving(): () => void {
  return shared.hold(MOVING_HOLD_LIMIT_MS, 1);
}
