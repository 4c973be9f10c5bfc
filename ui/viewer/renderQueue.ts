// The render queue: at most two page renderings (pdf.js or native) at once; pages before thumbnails.

export const MAX_RUNNING_RENDERS = 2;
export const RENDER_CANCELLED = 'Render cancelled';

interface Entry {
  priority: 0 | 1;
  order: number;
  signal?: AbortSignal;
  resolve: (release: () => void) => void;
  reject: (error: Error) => void;
  onAbort?: () => void;
}

function cancelled(): Error {
  return new Error(RENDER_CANCELLED);
}

/** A queue of render slots; the page uses one shared queue, tests make their own. */
export class RenderQueue {
  private queue: Entry[] = [];
  private running = 0;
  private scheduled = false;
  private counter = 0;
  private holds = 0;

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
   * Keeps low-priority requests (thumbnails, previews) waiting until the answer is called or `ms`
   * have passed, so that the page being opened takes the first slot and the worker alone.
   */
  holdLowPriority(ms: number): () => void {
    this.holds++;
    let released = false;
    const release = () => {
      if (released) return;
      released = true;
      clearTimeout(timer);
      this.holds--;
      this.schedule();
    };
    const timer = setTimeout(release, ms);
    return release;
  }

  /** Waits for a slot; answers its release function. Rejected with "Render cancelled" when the signal aborts first. */
  acquire(lowPriority: boolean, signal?: AbortSignal): Promise<() => void> {
    if (signal?.aborted) return Promise.reject(cancelled());
    return new Promise((resolve, reject) => {
      const entry: Entry = { priority: lowPriority ? 1 : 0, order: this.counter++, signal, resolve, reject };
      if (signal) {
        entry.onAbort = () => {
          const at = this.queue.indexOf(entry);
          if (at >= 0) {
            this.queue.splice(at, 1);
            reject(cancelled());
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
      if (this.holds > 0 && this.queue[0].priority === 1) break;
      const entry = this.queue.shift()!;
      if (entry.signal && entry.onAbort) entry.signal.removeEventListener('abort', entry.onAbort);
      if (entry.signal?.aborted) {
        entry.reject(cancelled());
        continue;
      }
      this.running++;
      let released = false;
      entry.resolve(() => {
        if (released) return;
        released = true;
        this.running--;
        this.schedule();
      });
    }
  }
}

const shared = new RenderQueue();

/** A slot of the page's render queue (low priority for thumbnails and previews). */
export function acquireRenderSlot(lowPriority: boolean, signal?: AbortSignal): Promise<() => void> {
  return shared.acquire(lowPriority, signal);
}

/** Holds thumbnails and previews of the page's queue back for at most `ms` (see RenderQueue.holdLowPriority). */
export function holdLowPriorityRenders(ms: number): () => void {
  return shared.holdLowPriority(ms);
}
