// Time limits of the work a damaged file can stall: loading a document, drawing a page, and
// parsing a file with pdf-lib. A file past its limit costs that file alone: its work is stopped and
// the user sees the open failure message or the page's error box.
//
// Tests shorten the limits through `window.__zarvoTimeLimits` ({ loadMs, renderMs, parseMs }), set
// before or while the page runs; the program itself never sets it.

export type LimitName = 'loadMs' | 'renderMs' | 'parseMs';

export const DEFAULT_TIME_LIMITS: Readonly<Record<LimitName, number>> = {
  // Opening: pdf.js reads the file and its first page.
  loadMs: 20_000,
  // Drawing one page once it has its render slot (pdf.js or native).
  renderMs: 20_000,
  // One pdf-lib task: repairing, decrypting, reading the program's marks.
  parseMs: 30_000,
};

/** The limit in milliseconds; a test's override when it set a positive number. */
export function timeLimit(name: LimitName): number {
  const override = (globalThis as { __zarvoTimeLimits?: Partial<Record<LimitName, unknown>> }).__zarvoTimeLimits?.[name];
  return typeof override === 'number' && Number.isFinite(override) && override > 0 ? override : DEFAULT_TIME_LIMITS[name];
}

/** The error of work that went past its limit; its name is "TimeoutError". */
export class TimeLimitError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'TimeoutError';
  }
}

export function isTimeLimitError(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'TimeoutError';
}

/**
 * The promise's outcome, or a TimeLimitError with the message once `ms` have passed; `onTimeout`
 * runs then (to stop the work that is late). The timer is cleared when the promise settles first.
 */
export function withinLimit<T>(promise: Promise<T>, ms: number, message: string, onTimeout?: () => void): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      try {
        onTimeout?.();
      } finally {
        reject(new TimeLimitError(message));
      }
    }, ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

/** "20 seconds", "1.5 seconds": the limit as the messages state it. */
export function secondsText(ms: number): string {
  const s = ms / 1000;
  return `${Number.isInteger(s) ? s : s.toFixed(1)} second${s === 1 ? '' : 's'}`;
}
