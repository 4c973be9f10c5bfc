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

/** True for the error of a cancelled operation, which screens treat as a silent stop. */
export function isCancelled(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}

/** Yields to the event loop once, so that progress shows and the window keeps responding. */
export function yieldToEventLoop(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
