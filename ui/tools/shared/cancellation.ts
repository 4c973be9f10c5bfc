// Cancellation of long tool operations: the abort error every tool throws and recognises, and the
// pause that lets the window breathe between pages or files.

/** The error a cancelled operation ends with: named "AbortError", message "Cancelled". */
export function cancelledError(): Error {
  const error = new Error('Cancelled');
  error.name = 'AbortError';
  return error;
}

/** Throws the cancelled error when the signal has been set. Long operations call it between steps. */
export function throwIfCancelled(signal: AbortSignal | undefined | null): void {
  if (signal?.aborted) throw cancelledError();
}

/**
 * The work's answer, or the cancelled error as soon as the signal is set, without waiting for work
 * that cannot be stopped itself (the engine's image decoding and encoding). An answer that comes
 * after the cancel is handed to `discard`, which frees what it holds.
 */
export function unlessCancelled<T>(work: Promise<T>, signal: AbortSignal | undefined, discard?: (late: T) => void): Promise<T> {
  if (!signal) return work;
  if (signal.aborted) {
    work.then((late) => discard?.(late), () => {});
    return Promise.reject(cancelledError());
  }
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => {
      work.then((late) => discard?.(late), () => {});
      reject(cancelledError());
    };
    signal.addEventListener('abort', onAbort, { once: true });
    work.then(
      (value) => {
        signal.removeEventListener('abort', onAbort);
        if (signal.aborted) return;
        resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener('abort', onAbort);
        reject(error);
      },
    );
  });
}

/** True for the error of a cancelled operation, which screens treat as a silent stop. */
export function isCancelled(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}

/**
 * Yields to the event loop once, so that progress shows and the window keeps responding. The pause
 * is a message task, not a timer: web engines hold back chained zero-delay timers to 4 ms or more
 * each, which made a long loop that yields often spend most of its time waiting. A message task
 * runs after the tasks already queued (input, drawing) without that delay.
 */
export function yieldToEventLoop(): Promise<void> {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
