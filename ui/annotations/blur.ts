// Blur regions: a blurred picture of the page under a blur record, taken when the record is
// committed. This is a visual cover only: the text and images under it remain in the file.

import { context2d, makeCanvas } from './appearance';
import { gaussianBlur } from './boxBlur';
import { PNG_DATA_PREFIX, normaliseAngle, type AnnotationRecord } from '../document/records/model';
import { dropDetachedObjects, writePageAnnotations } from '../document/records/pdfFormat';
import { loadForChange } from '../document/loadForChange';
import { loadPdfDocument } from '../document/loading';
import { endDocumentWorker, whileAlive } from '../document/pdfjs';
import { secondsText, timeLimit, withinLimit } from '../document/timeLimits';

const MAX_RENDER_SCALE = 2;
const MAX_RENDER_SIDE = 4096;

/** Blur radius in pixels for a style strength (PDF units) at a render scale: 1..24 units, 2 when absent. */
export function blurRadius(strength: number | undefined, scale: number): number {
  const units = typeof strength === 'number' && Number.isFinite(strength) ? strength : 2;
  return Math.max(1, Math.min(24, units)) * scale;
}

/**
 * A w × h canvas of the source region at (x, y), blurred with radius ρ. The region is taken with
 * a margin of 3ρ of surrounding picture on white, so its edges blur into what lies around them.
 */
export function blurRegion(source: HTMLCanvasElement, x: number, y: number, w: number, h: number, radius: number): HTMLCanvasElement {
  const m = Math.ceil(3 * radius);
  const padded = makeCanvas(w + 2 * m, h + 2 * m);
  const pctx = context2d(padded);
  pctx.fillStyle = '#fff';
  pctx.fillRect(0, 0, padded.width, padded.height);
  pctx.drawImage(source, x - m, y - m, padded.width, padded.height, 0, 0, padded.width, padded.height);
  const pixels = pctx.getImageData(0, 0, padded.width, padded.height);
  gaussianBlur(pixels.data, padded.width, padded.height, radius);
  const out = makeCanvas(w, h);
  const octx = context2d(out);
  octx.fillStyle = '#fff';
  octx.fillRect(0, 0, w, h);
  octx.putImageData(pixels, -m, -m);
  return out;
}

/**
 * The records with every blur record given a fresh blurred cut-out of the page under it, rendered
 * in the orientation the user sees (the page's own rotation plus the view rotation).
 */
export async function renderBlurRegions(bytes: Uint8Array, page: number, records: AnnotationRecord[], viewRotation: number): Promise<AnnotationRecord[]> {
  const blurs = records.filter((r) => r.kind === 'blur');
  if (blurs.length === 0) return records;
  // The old cut-outs of these records must not blur themselves.
  const doc = await loadForChange(bytes);
  const removed = await writePageAnnotations(
    doc,
    page,
    [],
    blurs.map((r) => r.id),
    async () => new Uint8Array(),
  );
  dropDetachedObjects(doc, removed);
  const pdf = await loadPdfDocument(await doc.save());
  try {
    const proxy = await whileAlive(pdf, pdf.getPage(page));
    const r = normaliseAngle(proxy.rotate + viewRotation);
    const unit = proxy.getViewport({ scale: 1, rotation: r });
    const k = Math.min(MAX_RENDER_SCALE, MAX_RENDER_SIDE / Math.max(unit.width, unit.height));
    const viewport = proxy.getViewport({ scale: k, rotation: r });
    const picture = makeCanvas(viewport.width, viewport.height);
    const ctx = context2d(picture);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, picture.width, picture.height);
    const limit = timeLimit('renderMs');
    const task = proxy.render({ canvasContext: ctx, viewport });
    await withinLimit(whileAlive(pdf, task.promise), limit, `The page did not finish drawing within ${secondsText(limit)}.`, () => {
      task.cancel();
      endDocumentWorker(pdf);
    });
    return records.map((record) => {
      if (record.kind !== 'blur') return record;
      const [ax, ay, bx, by] = viewport.convertToViewportRectangle(record.rect);
      const x = Math.floor(Math.min(ax, bx));
      const y = Math.floor(Math.min(ay, by));
      const w = Math.max(1, Math.ceil(Math.abs(bx - ax)));
      const h = Math.max(1, Math.ceil(Math.abs(by - ay)));
      const cut = blurRegion(picture, x, y, w, h, blurRadius(record.style.blur, k));
      const imageData = cut.toDataURL('image/png');
      if (!imageData.startsWith(PNG_DATA_PREFIX)) throw new Error('Image encoding failed.');
      return { ...record, angle: r as AnnotationRecord['angle'], imageData };
    });
  } finally {
    await pdf.destroy().catch(() => {});
  }
}

/**
 * A self-check of the blur that runs in any engine: draws dark text and bars on white, blurs a
 * region of it the way blur records are made, and reports how the pixels changed. A blur that
 * the engine silently skipped shows as no changed pixels and as many hard edges as before.
 */
export function blurProbe(radius = 4): { changed: number; total: number; meanDelta: number; edgesBefore: number; edgesAfter: number } {
  const source = makeCanvas(240, 100);
  const ctx = context2d(source);
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, 240, 100);
  ctx.fillStyle = '#000';
  ctx.font = 'bold 28px sans-serif';
  ctx.textBaseline = 'top';
  ctx.fillText('Secret 42', 20, 20);
  for (let x = 20; x < 220; x += 12) ctx.fillRect(x, 70, 5, 20);
  const [x, y, w, h] = [10, 10, 220, 85];
  const before = ctx.getImageData(x, y, w, h).data;
  const after = context2d(blurRegion(source, x, y, w, h, radius)).getImageData(0, 0, w, h).data;
  let changed = 0;
  let delta = 0;
  const edges = (p: Uint8ClampedArray) => {
    let n = 0;
    for (let row = 0; row < h; row++) {
      for (let col = 1; col < w; col++) {
        const i = (row * w + col) * 4;
        if (Math.abs(p[i] - p[i - 4]) > 128) n++;
      }
    }
    return n;
  };
  for (let i = 0; i < before.length; i += 4) {
    const d = Math.max(Math.abs(before[i] - after[i]), Math.abs(before[i + 1] - after[i + 1]), Math.abs(before[i + 2] - after[i + 2]));
    delta += d;
    if (d > 16) changed++;
  }
  return { changed, total: w * h, meanDelta: delta / (w * h), edgesBefore: edges(before), edgesAfter: edges(after) };
}

declare global {
  interface Window {
    /** The blur self-check, for checking the blur in an engine by hand or from a test. */
    __zarvoBlurProbe?: typeof blurProbe;
  }
}
if (typeof window !== 'undefined') window.__zarvoBlurProbe = blurProbe;
