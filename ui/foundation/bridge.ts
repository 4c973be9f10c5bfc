// The page's side of the command contract: calls, byte conventions, failures as text, events.

/**
 * A drag of files over the window from the desktop. The desktop tells which files are dragged only
 * when they are dropped: "drop" carries the paths, "enter" and "over" only the pointer's position,
 * "leave" nothing.
 */
export interface ShellFileDrop {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths?: string[];
  position?: { x: number; y: number };
}

/** The interface the desktop shell injects before the page's own scripts run. */
export interface ShellInterface {
  invoke(name: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  listen(event: string, handler: (delivery: { event: string; payload: unknown }) => void): Promise<() => void>;
  windowLabel?: 'main' | 'print-preview';
  onCloseRequested?(handler: () => void): () => void;
  onFileDrop?(handler: (drop: ShellFileDrop) => void): () => void;
  /** Tells the web process that the page let go of large things, so that it gives memory back. */
  releaseMemory?(): void;
}

declare global {
  interface Window {
    __ZARVO_SHELL__?: ShellInterface;
  }
}

/** The events the back-end sends to the page, with the payloads the page reads. */
export interface BackendEvents {
  'zarvo-pdf-open-files': string[];
  'office-component-progress': { phase: string; downloaded: number; total: number | null };
  'tool-integrity-progress': { name: string; done: number; total: number };
  'app-update-progress': { done: number; total: number | null };
  'app-update-route': { mode: string };
  'native-print-progress': { completed: number; total: number };
  'native-print-close-requested': null;
}
export type BackendEventName = keyof BackendEvents;

/** True when the page runs inside the desktop shell. */
export function inShell(): boolean {
  return typeof window !== 'undefined' && window.__ZARVO_SHELL__ !== undefined;
}

function shell(): ShellInterface {
  const s = typeof window !== 'undefined' ? window.__ZARVO_SHELL__ : undefined;
  if (!s) throw new Error('This feature needs the Zarvo PDF desktop application.');
  return s;
}

/** The label of the window this page runs in. */
export function windowLabel(): 'main' | 'print-preview' {
  const label = typeof window !== 'undefined' ? window.__ZARVO_SHELL__?.windowLabel : undefined;
  if (label === 'main' || label === 'print-preview') return label;
  if (typeof location !== 'undefined' && new URLSearchParams(location.search).has('print-preview')) return 'print-preview';
  return 'main';
}

/** Any rejection reason as the text the page shows or tests. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return (reason as { message: string }).message;
  }
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

/**
 * Failure convention of screens that expect upper-case codes: a code of the screen's table gives
 * its message, any other upper-case code the screen's fallback, and a sentence stays as it came.
 */
export function failureMessage(reason: unknown, codes: Record<string, string>, fallback: string): string {
  const text = errorText(reason).trim();
  if (Object.prototype.hasOwnProperty.call(codes, text)) return codes[text];
  if (/^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$/.test(text)) return fallback;
  return errorText(reason);
}

/** Byte values anywhere inside the arguments become Uint8Array, which the shell carries in binary form. */
function prepareArgs(value: unknown): unknown {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (Array.isArray(value)) return value.map(prepareArgs);
  if (value && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype) {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = prepareArgs(v);
    return out;
  }
  return value;
}

/**
 * Calls a command. Byte arrays are passed as Uint8Array: the shell carries them in binary form and
 * the back-end reads them as the byte arrays of the command reference. A raw body (Uint8Array in
 * place of the argument object) goes with the given request headers. A failure rejects with the
 * failure text, never with another kind of value.
 */
export async function invoke<T = unknown>(
  name: string,
  args: Record<string, unknown> | Uint8Array = {},
  options?: { headers?: Record<string, string> },
): Promise<T> {
  try {
    return (await shell().invoke(name, prepareArgs(args), options)) as T;
  } catch (reason) {
    throw errorText(reason);
  }
}

/** A byte answer, raw, typed or as a JSON list of numbers, as a new byte array of its own. */
export function toBytes(answer: unknown): Uint8Array {
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer.slice(0));
  if (ArrayBuffer.isView(answer)) {
    const v = answer as ArrayBufferView;
    return new Uint8Array(v.buffer.slice(v.byteOffset, v.byteOffset + v.byteLength));
  }
  if (Array.isArray(answer)) {
    const out = new Uint8Array(answer.length);
    for (let i = 0; i < answer.length; i++) {
      const b = answer[i];
      if (typeof b !== 'number' || !Number.isInteger(b) || b < 0 || b > 255) {
        throw new Error('Expected bytes from the desktop application.');
      }
      out[i] = b;
    }
    return out;
  }
  throw new Error('Expected bytes from the desktop application.');
}

/** Calls a command that answers bytes and returns them as a new byte array. */
export async function invokeBytes(name: string, args: Record<string, unknown> = {}): Promise<Uint8Array> {
  const answer = await invoke(name, args);
  try {
    return toBytes(answer);
  } catch (reason) {
    throw errorText(reason);
  }
}

/**
 * Subscribes to a back-end event for as long as the returned operation is not called. When the
 * grant arrives after the subscriber has gone, the subscription is dropped at once; deliveries after
 * that are ignored.
 */
export function listen<E extends BackendEventName>(event: E, handler: (payload: BackendEvents[E]) => void): () => void;
export function listen<T>(event: string, handler: (payload: T) => void): () => void;
export function listen(event: string, handler: (payload: unknown) => void): () => void {
  let gone = false;
  let unlisten: (() => void) | null = null;
  if (!inShell()) return () => {};
  shell()
    .listen(event, (delivery) => {
      if (!gone) handler(delivery.payload);
    })
    .then((off) => {
      if (gone) off();
      else unlisten = off;
    })
    .catch(() => {});
  return () => {
    gone = true;
    if (unlisten) {
      unlisten();
      unlisten = null;
    }
  };
}

/** Like listen(), but resolves once the subscription is granted. */
export async function listenGranted<E extends BackendEventName>(
  event: E,
  handler: (payload: BackendEvents[E]) => void,
): Promise<() => void>;
export async function listenGranted<T>(event: string, handler: (payload: T) => void): Promise<() => void>;
export async function listenGranted(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  if (!inShell()) return () => {};
  let off = false;
  const unlisten = await shell().listen(event, (delivery) => {
    if (!off) handler(delivery.payload);
  });
  return () => {
    off = true;
    unlisten();
  };
}

/** The main window's close button; without the shell there is none. */
export function onCloseRequested(handler: () => void): () => void {
  const s = typeof window !== 'undefined' ? window.__ZARVO_SHELL__ : undefined;
  if (!s?.onCloseRequested) return () => {};
  return s.onCloseRequested(handler);
}

/** Files dragged over the window from the desktop; without the shell there are none. */
export function onFileDrop(handler: (drop: ShellFileDrop) => void): () => void {
  const s = typeof window !== 'undefined' ? window.__ZARVO_SHELL__ : undefined;
  if (!s?.onFileDrop) return () => {};
  return s.onFileDrop(handler);
}

/** Tells the desktop shell that the page let go of large things (closed documents); elsewhere nothing. */
export function releaseShellMemory(): void {
  const s = typeof window !== 'undefined' ? window.__ZARVO_SHELL__ : undefined;
  s?.releaseMemory?.();
}
