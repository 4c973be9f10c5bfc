// Canvases the viewer drops give their pixels back at once: WebKit keeps a canvas's backing store
// until the element itself is collected, which after a document closes may be long, so a dropped
// canvas is shrunk to 0 × 0 first.
//
// Drawing and dropping many pages (scrolling through a long document) leaves what was freed with
// the web process's allocators and caches until the process is told to give it back. Once this
// much was dropped, the desktop shell is asked to, as soon as no canvas was dropped for a while, so
// that it does not happen in the middle of scrolling.

import { releaseShellMemory } from '../foundation/bridge';

export const RELEASE_AFTER_BYTES = 64 * 1024 * 1024;
export const RELEASE_QUIET_MS = 2000;

let droppedBytes = 0;
let releaseTimer: ReturnType<typeof setTimeout> | null = null;

function noteDropped(bytes: number): void {
  droppedBytes += bytes;
  if (droppedBytes < RELEASE_AFTER_BYTES) return;
  if (releaseTimer !== null) clearTimeout(releaseTimer);
  releaseTimer = setTimeout(() => {
    releaseTimer = null;
    droppedBytes = 0;
    releaseShellMemory();
  }, RELEASE_QUIET_MS);
}

/** Frees the pixels of a canvas that is no longer shown. */
export function releaseCanvas(canvas: HTMLCanvasElement): void {
  const bytes = canvas.width * canvas.height * 4;
  canvas.width = 0;
  canvas.height = 0;
  if (bytes > 0) noteDropped(bytes);
}

/** Frees every canvas directly inside an element (a page or thumbnail host) and empties it. */
export function releaseCanvasesIn(host: Element): void {
  for (const child of Array.from(host.children)) if (child instanceof HTMLCanvasElement) releaseCanvas(child);
  host.replaceChildren();
}

/** Puts `next` in place of what the host holds, freeing the canvases it drops. */
export function replaceHostChildren(host: Element, next: readonly Element[]): void {
  const dropped = Array.from(host.children).filter((c): c is HTMLCanvasElement => c instanceof HTMLCanvasElement && !next.includes(c));
  host.replaceChildren(...next);
  for (const canvas of dropped) releaseCanvas(canvas);
}
