// A Gaussian blur computed on the pixels themselves: three box blurs in a row, each done
// horizontally and then vertically with running sums. The canvas `filter` property would be
// shorter, but WebKitGTK ignores it and would leave the "blurred" region sharp and readable, so
// the blur is drawn by this code in every engine and looks the same everywhere.

/** Widths of three box blurs whose sequence approximates a Gaussian of standard deviation sigma. */
export function boxWidths(sigma: number, passes = 3): number[] {
  const ideal = Math.sqrt((12 * sigma * sigma) / passes + 1);
  let lower = Math.floor(ideal);
  if (lower % 2 === 0) lower--;
  const upper = lower + 2;
  const m = Math.round((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4 * lower - 4));
  return Array.from({ length: passes }, (_, i) => (i < m ? lower : upper));
}

// One box pass along rows (horizontal) or columns, edges repeating the border pixel.
function boxPass(src: Uint8ClampedArray, dst: Uint8ClampedArray, width: number, height: number, radius: number, horizontal: boolean): void {
  const lines = horizontal ? height : width;
  const length = horizontal ? width : height;
  const step = horizontal ? 4 : width * 4;
  const span = radius * 2 + 1;
  for (let line = 0; line < lines; line++) {
    const base = horizontal ? line * width * 4 : line * 4;
    for (let c = 0; c < 4; c++) {
      const at = (i: number) => src[base + Math.min(length - 1, Math.max(0, i)) * step + c];
      let sum = 0;
      for (let i = -radius; i <= radius; i++) sum += at(i);
      for (let i = 0; i < length; i++) {
        dst[base + i * step + c] = Math.round(sum / span);
        sum += at(i + radius + 1) - at(i - radius);
      }
    }
  }
}

/** Blurs RGBA pixels in place with a Gaussian of standard deviation sigma (pixels). */
export function gaussianBlur(pixels: Uint8ClampedArray, width: number, height: number, sigma: number): void {
  if (sigma <= 0 || width < 1 || height < 1) return;
  const scratch = new Uint8ClampedArray(pixels.length);
  for (const w of boxWidths(sigma)) {
    const radius = (w - 1) / 2;
    if (radius < 1) continue;
    boxPass(pixels, scratch, width, height, radius, true);
    boxPass(scratch, pixels, width, height, radius, false);
  }
}
