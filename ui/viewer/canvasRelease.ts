// Canvases the viewer drops give their pixels back at once: WebKit keeps a canvas's backing store
// until the element itself is collected, which after a document closes may be long, so a dropped
// canvas is shrunk to 0 × 0 first.

/** Frees the pixels of a canvas that is no longer shown. */
export function releaseCanvas(canvas: HTMLCanvasElement): void {
  canvas.width = 0;
  canvas.height = 0;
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
