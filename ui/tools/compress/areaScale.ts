// Scaling raw image samples down in one pass: each target pixel is the average of the source area
// it covers (partly covered source pixels count by the part covered). Reading the samples once into
// a picture of the target size spares the full-size RGBA copy and the engine's full-size bitmap,
// which for a large scan cost more than the scaling itself.

/** Where each source pixel of a line goes: its first target pixel and the share it gives that one (the rest goes to the next). */
function spans(source: number, target: number): { first: Int32Array; share: Float32Array } {
  const step = source / target;
  const first = new Int32Array(source);
  const share = new Float32Array(source);
  for (let i = 0; i < source; i++) {
    const at = Math.min(target - 1, Math.floor(i / step));
    const end = (at + 1) * step;
    first[i] = at;
    share[i] = at === target - 1 || i + 1 <= end ? 1 : end - i;
  }
  return { first, share };
}

/**
 * 8-bit grey (1) or RGB (3) samples of sourceWidth × sourceHeight averaged down to opaque RGBA of
 * width × height (a grey sample fills red, green and blue). The target is at most the source's
 * size on either side.
 */
export function areaScaleToRgba(samples: Uint8Array, components: 1 | 3, sourceWidth: number, sourceHeight: number, width: number, height: number): Uint8ClampedArray<ArrayBuffer> {
  if (width > sourceWidth || height > sourceHeight || width < 1 || height < 1) throw new Error('Area scaling only makes pictures smaller');
  const columns = spans(sourceWidth, width);
  const rows = spans(sourceHeight, height);
  const sums = new Float32Array(width * height * components);
  const line = new Float32Array(width * components);
  for (let y = 0, s = 0; y < sourceHeight; y++) {
    // The source line summed across into the target's columns.
    line.fill(0);
    if (components === 3) {
      for (let x = 0; x < sourceWidth; x++, s += 3) {
        const at = columns.first[x] * 3;
        const share = columns.share[x];
        const r = samples[s], g = samples[s + 1], b = samples[s + 2];
        line[at] += r * share;
        line[at + 1] += g * share;
        line[at + 2] += b * share;
        if (share < 1) {
          const rest = 1 - share;
          line[at + 3] += r * rest;
          line[at + 4] += g * rest;
          line[at + 5] += b * rest;
        }
      }
    } else {
      for (let x = 0; x < sourceWidth; x++, s++) {
        const at = columns.first[x];
        const share = columns.share[x];
        const v = samples[s];
        line[at] += v * share;
        if (share < 1) line[at + 1] += v * (1 - share);
      }
    }
    // The line added down into the target's rows.
    const share = rows.share[y];
    const at = rows.first[y] * line.length;
    for (let i = 0; i < line.length; i++) sums[at + i] += line[i] * share;
    if (share < 1) {
      const rest = 1 - share;
      const next = at + line.length;
      for (let i = 0; i < line.length; i++) sums[next + i] += line[i] * rest;
    }
  }
  const area = (sourceWidth / width) * (sourceHeight / height);
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let p = 0, q = 0, d = 0; p < width * height; p++, d += 4) {
    if (components === 3) {
      rgba[d] = Math.round(sums[q++] / area);
      rgba[d + 1] = Math.round(sums[q++] / area);
      rgba[d + 2] = Math.round(sums[q++] / area);
    } else {
      const v = Math.round(sums[q++] / area);
      rgba[d] = v;
      rgba[d + 1] = v;
      rgba[d + 2] = v;
    }
    rgba[d + 3] = 255;
  }
  return rgba;
}
