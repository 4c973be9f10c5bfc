// pdf-lib parses on the page's one thread, and a damaged file can keep it busy for ever. Its work on
// files from outside (repairing, decrypting, reading the program's marks, the copy without the
// marks) therefore runs in the parse worker, one task at a time, each within the parse time limit:
// a task past it has its worker ended (a new one serves the next task) and fails with a
// TimeoutError. The edits that must run on the page (they draw with its canvas) first make sure
// that pdf-lib reads the bytes in time: `ensurePdfLibReadable` reads them in the worker once per
// byte buffer; bytes that pdf-lib itself wrote are known to be readable.
//
// Where no worker exists (the unit tests run in Node), tasks run in place without a limit.
//
// The worker's heap keeps what it parsed until it parses again, so once documents are released the
// worker is ended after it has been idle for a while (`endParseWorkerWhenIdle`).
//
// Every file that opens gives the worker a task (its page decision), so one worker is kept ready
// ahead of it (`keepParseWorkerReady`), as pdf.js's spare worker is: started with the document window,
// and again at once whenever the worker was ended (idle, failed or past its limit; a new worker holds
// nothing parsed). Opening a file then does not wait for the worker's script to load and start.

import type { DocumentReading, ParseTaskName, ParseTasks } from './taskTypes';
import { isTimeLimitError, secondsText, timeLimit, TimeLimitError } from '../timeLimits';
import { DamagedPdfError } from '../damagedPdf';

type TaskResult<K extends ParseTaskName> = Awaited<ReturnType<ParseTasks[K]>>;
type TaskArgs<K extends ParseTaskName> = ParseTasks[K] extends (bytes: Uint8Array, ...rest: infer A) => unknown ? A : never;

interface Job {
  task: ParseTaskName;
  bytes: Uint8Array;
  args: unknown[];
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

const queue: Job[] = [];
let worker: Worker | null = null;
let running = false;
let counter = 0;
// A pending end of the idle worker: the idle time asked for, and its timer.
let endAfterMs: number | null = null;
let endTimer: ReturnType<typeof setTimeout> | null = null;
let onEnded: (() => void) | null = null;
// A worker is started again as soon as the idle one has ended.
let keepReady = false;

function failure(name: string, message: string): Error {
  if (name === 'DamagedPdfError') return new DamagedPdfError();
  const error = new Error(message);
  error.name = name;
  return error;
}

function ensureWorker(): Worker {
  if (!worker) worker = new Worker(new URL('./worker.ts', import.meta.url), { type: 'module', name: 'zarvo-parse' });
  return worker;
}

/** Ends the worker; when it was the current one, a new one is started ahead if one is kept ready. */
function endWorker(w: Worker | null): void {
  w?.terminate();
  if (worker !== w) return;
  worker = null;
  if (keepReady) ensureWorker();
}

function armEnd(): void {
  if (endAfterMs === null) return;
  if (endTimer !== null) clearTimeout(endTimer);
  endTimer = setTimeout(() => {
    endTimer = null;
    // A task that runs or waits puts the end off until it is done.
    if (running || queue.length > 0) return;
    endAfterMs = null;
    endWorker(worker);
    const ended = onEnded;
    onEnded = null;
    ended?.();
  }, endAfterMs);
}

/**
 * Ends the parse worker once it has been idle for `ms` (tasks in between put the end off until
 * `ms` after the last one), then calls `ended`. Nothing happens when no worker runs.
 */
export function endParseWorkerWhenIdle(ms: number, ended?: () => void): void {
  if (!worker) return;
  endAfterMs = ms;
  onEnded = ended ?? null;
  armEnd();
}

/** Keeps a parse worker started ahead of the next task (where the page runs workers at all). */
export function keepParseWorkerReady(): void {
  if (typeof window === 'undefined' || typeof Worker === 'undefined') return;
  keepReady = true;
  ensureWorker();
}

function runNext(): void {
  if (running) return;
  const job = queue.shift();
  if (!job) return;
  running = true;
  const id = ++counter;
  const w = ensureWorker();
  const limit = timeLimit('parseMs');
  const done = () => {
    clearTimeout(timer);
    w.removeEventListener('message', onMessage);
    w.removeEventListener('error', onError);
    running = false;
    runNext();
    if (!running) armEnd();
  };
  const onMessage = (event: MessageEvent) => {
    const data = event.data as { id: number; ok: boolean; value?: unknown; name?: string; message?: string };
    if (data.id !== id) return;
    done();
    if (data.ok) job.resolve(data.value);
    else job.reject(failure(data.name ?? 'Error', data.message ?? 'The PDF could not be read.'));
  };
  const onError = (event: ErrorEvent) => {
    // The worker itself failed (its script, or memory): a new one serves the next task.
    event.preventDefault?.();
    endWorker(w);
    done();
    job.reject(failure('Error', event.message || 'The PDF could not be read.'));
  };
  const timer = setTimeout(() => {
    endWorker(w);
    done();
    job.reject(new TimeLimitError(`Reading the PDF did not finish within ${secondsText(limit)}; the file may be damaged.`));
  }, limit);
  w.addEventListener('message', onMessage);
  w.addEventListener('error', onError);
  // The worker gets its own copy: the caller's bytes stay where they are.
  const copy = job.bytes.slice();
  w.postMessage({ id, task: job.task, bytes: copy, args: job.args }, [copy.buffer]);
}

/** Runs a pdf-lib task on the bytes in the parse worker, within the parse time limit. */
export function runParseTask<K extends ParseTaskName>(task: K, bytes: Uint8Array, ...args: TaskArgs<K>): Promise<TaskResult<K>> {
  if (typeof Worker === 'undefined') {
    return import('./tasks').then(({ PARSE_TASKS }) => {
      const run = PARSE_TASKS[task] as (bytes: Uint8Array, ...rest: unknown[]) => Promise<unknown>;
      return run(bytes.slice(), ...args) as Promise<TaskResult<K>>;
    });
  }
  return new Promise((resolve, reject) => {
    queue.push({ task, bytes, args, resolve: resolve as (value: unknown) => void, reject });
    runNext();
  });
}

const readings = new WeakMap<Uint8Array, Promise<DocumentReading>>();
const pdfLibMade = new WeakSet<Uint8Array>();
// Buffers whose reading went past the limit: they are not tried again.
const tooSlow = new WeakMap<Uint8Array, Error>();

/** What pdf-lib reads of the bytes (the program's marks by page); memoised per buffer, a failure is not kept. */
export function documentReading(bytes: Uint8Array): Promise<DocumentReading> {
  const slow = tooSlow.get(bytes);
  if (slow) return Promise.reject(slow);
  let hit = readings.get(bytes);
  if (!hit) {
    hit = runParseTask('read', bytes);
    readings.set(bytes, hit);
    const made = hit;
    made.catch((error) => {
      if (readings.get(bytes) === made) readings.delete(bytes);
      if (isTimeLimitError(error)) tooSlow.set(bytes, error);
    });
  }
  return hit;
}

/** Drops the memoised reading of a buffer no longer in use. */
export function forgetDocumentReading(bytes: Uint8Array): void {
  readings.delete(bytes);
  tooSlow.delete(bytes);
}

/** Records that pdf-lib wrote these bytes (so it reads them); answers them. */
export function markPdfLibMade(bytes: Uint8Array): Uint8Array {
  pdfLibMade.add(bytes);
  return bytes;
}

/**
 * Resolves once pdf-lib is known to read the bytes within the parse time limit, or to refuse them
 * quickly (the caller's own load then fails as it would have); rejects with a TimeoutError when
 * reading them went past the limit, so the caller does not freeze the page trying.
 */
export async function ensurePdfLibReadable(bytes: Uint8Array): Promise<void> {
  if (pdfLibMade.has(bytes) || typeof Worker === 'undefined') return;
  try {
    await documentReading(bytes);
  } catch (error) {
    if (isTimeLimitError(error)) throw error;
  }
}
