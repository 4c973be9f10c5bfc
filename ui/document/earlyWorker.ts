// The first pdf.js worker, started by the page's first script before the application's bundle has
// loaded, so that the worker's own script loads and starts while the page boots. pdfjs.ts takes it
// as its first worker (through its message port) and learns from its first message that it has
// started. Loaded as a script of its own from index.html, and imported by pdfjs.ts: the page runs
// this module once.

import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

export interface EarlyWorker {
  worker: Worker;
  /** Settles when the worker has started (its first message) or failed to load. */
  started: Promise<boolean>;
}

let early: EarlyWorker | null = null;

function startEarlyWorker(): EarlyWorker | null {
  if (typeof window === 'undefined' || typeof Worker === 'undefined') return null;
  let worker: Worker;
  try {
    worker = new Worker(workerUrl, { type: 'module' });
  } catch {
    return null;
  }
  const started = new Promise<boolean>((resolve) => {
    const done = (ok: boolean) => {
      worker.removeEventListener('message', onMessage);
      worker.removeEventListener('error', onError);
      resolve(ok);
    };
    const onMessage = () => done(true);
    const onError = () => done(false);
    worker.addEventListener('message', onMessage);
    worker.addEventListener('error', onError);
  });
  return { worker, started };
}

early = startEarlyWorker();

/** The worker started early, once; null when it was taken already or could not start. */
export function takeEarlyWorker(): EarlyWorker | null {
  const taken = early;
  early = null;
  return taken;
}
