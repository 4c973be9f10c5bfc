// Undoing the predictor of Flate-encoded data (TIFF predictor 2 and the PNG predictors 10 to 15):
// an image's samples, or the rows of a cross-reference stream, read as plain rows.

export interface PredictorParameters {
  Predictor?: number;
  BitsPerComponent?: number;
  Columns?: number;
  Colors?: number;
}

const UNSUPPORTED = 'Unsupported image predictor';

/** The PNG Paeth predictor: the nearest of left, up and upper-left to left + up − upper-left (ties in that order). */
function paeth(left: number, up: number, upLeft: number): number {
  const p = left + up - upLeft;
  const pa = Math.abs(p - left);
  const pb = Math.abs(p - up);
  const pc = Math.abs(p - upLeft);
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return up;
  return upLeft;
}

/**
 * The samples with the predictor undone. Predictor 1 (or none) returns them unchanged; the others
 * need 8 bits per component, Columns equal to the width and Colors equal to the component count.
 * Fails with "Unsupported image predictor", "Invalid TIFF prediction" or "Invalid PNG filter".
 */
export function undoImagePredictor(samples: Uint8Array, width: number, height: number, components: number, parameters: PredictorParameters | undefined): Uint8Array {
  const predictor = parameters?.Predictor ?? 1;
  const bits = parameters?.BitsPerComponent ?? 8;
  const columns = parameters?.Columns ?? 1;
  const colors = parameters?.Colors ?? 1;
  if (predictor === 1) return samples;
  if (bits !== 8 || columns !== width || colors !== components) throw new Error(UNSUPPORTED);
  const rowLength = width * components;

  if (predictor === 2) {
    if (samples.length !== rowLength * height) throw new Error('Invalid TIFF prediction');
    const out = samples.slice();
    for (let y = 0; y < height; y++) {
      const row = y * rowLength;
      for (let i = components; i < rowLength; i++) out[row + i] = (out[row + i] + out[row + i - components]) & 0xff;
    }
    return out;
  }

  if (predictor >= 10 && predictor <= 15) {
    if (samples.length !== (rowLength + 1) * height) throw new Error(UNSUPPORTED);
    const out = new Uint8Array(rowLength * height);
    for (let y = 0; y < height; y++) {
      const filter = samples[y * (rowLength + 1)];
      if (filter > 4) throw new Error('Invalid PNG filter');
      const src = y * (rowLength + 1) + 1;
      const row = y * rowLength;
      const prev = row - rowLength;
      for (let i = 0; i < rowLength; i++) {
        const left = i >= components ? out[row + i - components] : 0;
        const up = y > 0 ? out[prev + i] : 0;
        const upLeft = y > 0 && i >= components ? out[prev + i - components] : 0;
        let value = samples[src + i];
        switch (filter) {
          case 1:
            value += left;
            break;
          case 2:
            value += up;
            break;
          case 3:
            value += (left + up) >> 1;
            break;
          case 4:
            value += paeth(left, up, upLeft);
            break;
        }
        out[row + i] = value & 0xff;
      }
    }
    return out;
  }
  throw new Error(UNSUPPORTED);
}
