// The page's side of the command contract: calls, byte conventions, failures as text, events.

/** The interface the desktop shell injects before the page's own scripts run. */
export interface ShellInterface {
  invoke(name: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  listen(event: string, handler: (delivery: { event: string; payload: unknown }) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __ZARVO_SHELL__?: ShellInterface;
  }
}

/** True when the page runs inside the desktop shell. */
export function inShell(): boolean {
  return typeof window !== 'undefined' && window.__ZARVO_SHELL__ !== undefined;
}

function shell(): ShellInterface {
  const s = typeof window !== 'undefined' ? window.__ZARVO_SHELL__ : undefined;
  if (!s) throw new Error('This feature needs the Zarvo PDF desktop application.');
  return s;
}

/** Any rejection reason as the text the page shows or tests. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

/**
 * Calls a command. Byte arrays may be passed as Uint8Array: the shell carries them in binary form
 * and the back-end reads them as the byte arrays of the command reference. A failure rejects with
 * the failure text.
 */
export async function invoke<T = unknown>(
  name: string,
  args: Record<string, unknown> | Uint8Array = {},
  options?: { headers?: Record<string, string> },
): Promise<T> {
  try {
    return (await shell().invoke(name, args, options)) as T;
  } catch (reason) {
    throw errorText(reason);
  }
}

/** A byte answer, raw or as a JSON list of numbers, as a new byte array. */
export function toBytes(answer: unknown): Uint8Array {
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer.slice(0));
  if (ArrayBuffer.isView(answer)) {
    const v = answer as ArrayBufferView;
    return new Uint8Array(v.buffer.slice(v.byteOffset, v.byteOffset + v.byteLength));
  }
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  throw new Error('Expected bytes from the desktop application.');
}

/** Calls a command that answers bytes and returns them as a new byte array. */
export async function invokeBytes(name: string, args: Record<string, unknown> = {}): Promise<Uint8Array> {
  return toBytes(await invoke(name, args));
}

/**
 * Subscribes to a back-end event for as long as `alive()` holds. When the grant arrives after the
 * subscriber has gone, the subscription is dropped at once. Deliveries after that are ignored.
 */
export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  let gone = false;
  let unlisten: (() => void) | null = null;
  if (!inShell()) return () => {};
  shell()
    .listen(event, (delivery) => {
      if (!gone) handler(delivery.payload as T);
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
export async function listenGranted<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  if (!inShell()) return () => {};
  const off = await shell().listen(event, (delivery) => handler(delivery.payload as T));
  return off;
}
