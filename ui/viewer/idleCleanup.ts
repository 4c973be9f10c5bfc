// Frees what a document's drawings leave behind once they have settled: a while after the last
// drawing ends, with none running and none started since, the clean-up runs once. A drawing that
// starts while the clean-up runs waits for it, so a clean-up never runs beside a drawing.

/** How long a document stays idle (no drawing running) before its clean-up runs. */
export const IDLE_CLEANUP_MS = 5000;

export interface CleanupTimers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realTimers: CleanupTimers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class IdleCleanup {
  private active = 0;
  /** Something was drawn since the last clean-up. */
  private dirty = false;
  private stopped = false;
  private timer: unknown = null;
  private running: Promise<void> | null = null;

  constructor(
    private readonly cleanup: () => Promise<void> | void,
    private readonly delayMs = IDLE_CLEANUP_MS,
    private readonly timers: CleanupTimers = realTimers,
  ) {}

  /** Drawings running now. */
  get drawing(): number {
    return this.active;
  }
  /** Whether the clean-up is running now. */
  get cleaning(): boolean {
    return this.running !== null;
  }

  /**
   * A drawing starts: waits while the clean-up runs, then counts the drawing. Answers the function
   * that ends it; only its first call counts.
   */
  async enter(): Promise<() => void> {
    while (this.running) await this.running;
    this.active++;
    this.dirty = true;
    this.cancelTimer();
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.active--;
      if (this.active === 0) this.schedule();
    };
  }

  /** No clean-up any more (the document is gone); a waiting one is dropped. */
  stop(): void {
    this.stopped = true;
    this.cancelTimer();
  }

  private cancelTimer(): void {
    if (this.timer === null) return;
    this.timers.clear(this.timer);
    this.timer = null;
  }

  private schedule(): void {
    this.cancelTimer();
    if (!this.dirty || this.stopped) return;
    this.timer = this.timers.set(() => {
      this.timer = null;
      this.run();
    }, this.delayMs);
  }

  private run(): void {
    if (this.active > 0 || this.running || !this.dirty || this.stopped) return;
    this.dirty = false;
    const done = (async () => {
      try {
        await this.cleanup();
      } catch (error) {
        console.warn('Document clean-up failed', error);
      }
    })();
    this.running = done.finally(() => {
      this.running = null;
    });
  }
}
