// While a file is being opened, no pdf.js drawing of the pages on screen runs.
//
// pdf.js draws a page on the page's own thread, in slices of about 15 ms of its own work; the
// browser then turns each slice's canvas commands into pixels on that same thread, and for a page of
// very dense or endless content that costs many times the slice. Such a page would keep the thread
// busy, and the next file's opening (its worker's start, every message of its loading, the new tab's
// rendering) would wait behind it. A drawing that merely waited between its slices would not do:
// pdf.js reads the page's operators from its worker as fast as the worker parses them, whether the
// drawing goes on or not, and keeps them all; for a page of endless content the worker keeps a
// core busy and the thread receives its messages without end. So an opening pauses the drawing: a
// drawing in progress is given up at once, or at its next slice should it be inside one (which
// stops the worker's parsing of its page), and starts again once the pause is over, and no drawing starts meanwhile. The pause lasts until
// the opened document's workspace is mounted (the pages it replaces are cancelled then), until the
// opening ends without a new tab or asks for a password, and at most for the time given. A
// drawing's time limit leaves out the time it was paused.

/** One opening's pause of the drawing. */
export interface DrawingPause {
  /** The opening has its document: the pause ends once a workspace showing it is mounted. */
  endWhenShown(doc: object): void;
  /** Ends the pause now unless it waits for its document's workspace (the opening ended without a new tab). */
  end(): void;
}

interface Held {
  doc: object | null;
  timer: ReturnType<typeof setTimeout>;
  ms: number;
}

/** The pauses of the drawing; the page uses one shared set, tests make their own. */
export class DrawingPauses {
  private held = new Set<Held>();
  private waiting: (() => void)[] = [];
  /** Drawings in progress, told when a pause begins. */
  private running = new Set<() => void>();
  /** Time during which a pause was in force, up to `since`. */
  private pausedBefore = 0;
  /** When the pause in force began. */
  private since = 0;

  constructor(private readonly now: () => number = () => performance.now()) {}

  /** Whether a pause is in force. */
  get paused(): boolean {
    return this.held.size > 0;
  }

  /** Pauses the drawing until the answer ends it, at most for `ms`. */
  pause(ms: number): DrawingPause {
    const held: Held = { doc: null, ms, timer: setTimeout(() => this.end(held), ms) };
    if (this.held.size === 0) this.since = this.now();
    this.held.add(held);
    for (const giveUp of Array.from(this.running)) giveUp();
    return {
      endWhenShown: (doc) => {
        if (!this.held.has(held)) return;
        held.doc = doc;
        // The new tab is rendered from here: the bound counts afresh for it.
        clearTimeout(held.timer);
        held.timer = setTimeout(() => this.end(held), held.ms);
      },
      end: () => {
        if (held.doc === null) this.end(held);
      },
    };
  }

  /** A workspace showing the document was mounted: the pauses waiting for it end. */
  shown(doc: object): void {
    for (const held of Array.from(this.held)) if (held.doc === doc) this.end(held);
  }

  /** Ends every pause now. */
  endAll(): void {
    for (const held of Array.from(this.held)) this.end(held);
  }

  /**
   * Calls `giveUp` whenever a pause begins, until the answer is called: a drawing in progress that
   * waits for its worker's operators gives up then, not only at its next slice.
   */
  whilePausable(giveUp: () => void): () => void {
    this.running.add(giveUp);
    return () => this.running.delete(giveUp);
  }

  /** Settles at once when no pause is in force, else when the last one ends; rejects with `cancelled` once the signal aborts. */
  resumed(signal: AbortSignal, cancelled: () => Error): Promise<void> {
    if (this.held.size === 0) return Promise.resolve();
    return new Promise<void>((resolve, reject) => {
      const go = () => {
        signal.removeEventListener('abort', stop);
        resolve();
      };
      const stop = () => {
        const at = this.waiting.indexOf(go);
        if (at >= 0) this.waiting.splice(at, 1);
        reject(cancelled());
      };
      if (signal.aborted) return stop();
      this.waiting.push(go);
      signal.addEventListener('abort', stop, { once: true });
    });
  }

  /** Milliseconds during which drawing was paused, from the first pause up to now. */
  pausedMs(): number {
    return this.pausedBefore + (this.held.size > 0 ? this.now() - this.since : 0);
  }

  /**
   * Calls `late` once `ms` of drawing time have passed, time paused not counted; the answer stops
   * the count.
   */
  limit(ms: number, late: () => void): () => void {
    const start = this.pausedMs();
    let counted = 0;
    let timer: ReturnType<typeof setTimeout>;
    const arm = (wait: number) => {
      timer = setTimeout(() => {
        const paused = this.pausedMs() - start - counted;
        if (paused <= 0) return late();
        counted += paused;
        arm(paused);
      }, wait);
    };
    arm(ms);
    return () => clearTimeout(timer);
  }

  private end(held: Held): void {
    if (!this.held.delete(held)) return;
    clearTimeout(held.timer);
    if (this.held.size > 0) return;
    this.pausedBefore += this.now() - this.since;
    for (const go of this.waiting.splice(0)) go();
  }
}

const shared = new DrawingPauses();

/** Pauses the drawing of the pages on screen while a file is being opened, at most for `ms`. */
export function pauseDrawingForOpening(ms: number): DrawingPause {
  return shared.pause(ms);
}

/** The workspace of the document was mounted: the opening that brought it no longer pauses the drawing. */
export function documentShown(doc: object): void {
  shared.shown(doc);
}

/** An opening waits for the user (the password prompt): the drawing goes on meanwhile. */
export function endDrawingPauses(): void {
  shared.endAll();
}

/** Whether an opening pauses the drawing now: a pdf.js drawing in progress gives up at its next slice. */
export function drawingPaused(): boolean {
  return shared.paused;
}

/** Calls `giveUp` when an opening begins to pause the drawing, until the answer is called. */
export function whenDrawingPauses(giveUp: () => void): () => void {
  return shared.whilePausable(giveUp);
}

/** Settles once no opening pauses the drawing; rejects with `cancelled()` once the signal aborts. */
export function drawingResumed(signal: AbortSignal, cancelled: () => Error): Promise<void> {
  return shared.resumed(signal, cancelled);
}

/** Calls `late` once a drawing has had `ms`, time paused not counted; the answer stops the count. */
export function drawingTimeLimit(ms: number, late: () => void): () => void {
  return shared.limit(ms, late);
}
