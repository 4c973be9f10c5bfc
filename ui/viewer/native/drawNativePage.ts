// Draws a region of a page from a native image into a canvas of the viewer or a page preview. Any
// refusal or failure answers false and the caller draws with pdf.js; a failure other than a
// cancellation disables the document's session, so later drawings go to pdf.js at once.

import { errorText } from '../../foundation/bridge';
import type { NativeDrawRequest } from '../nativeSeam';
import { nativeBitmaps, type DecodedImage } from './bitmapCache';
import { isAnnotationFree } from './annotationFree';
import { FALLBACK_MAX_SIDE, PREFETCH_WIDTH, isFullCrop } from './readerHandle';
import { attachedReader } from './readerSessions';
import { mapNativeRegion, type NativeRegion } from './regionMapping';
import { renderNativePage } from './renderNativePage';

export async function drawNativePage(request: NativeDrawRequest): Promise<boolean> {
  const handle = attachedReader(request.pdf);
  if (!handle || handle.closed || handle.disabled) return false;
  const { page, signal, canvas, thumbnail } = request;
  const pixelRatio = request.pixelRatio > 0 ? request.pixelRatio : 1;
  try {
    // The page with its own rotation; the view rotation is applied by the mapping and the drawing.
    const viewport = page.getViewport({ scale: request.scale, rotation: page.rotate });
    if (handle.renderer !== 'pdfium' && !thumbnail && Math.max(viewport.width, viewport.height) * pixelRatio > FALLBACK_MAX_SIDE) return false;
    if (!(await isAnnotationFree(page))) return false;
    const region = mapNativeRegion(request.rotation, request, viewport.width, viewport.height, pixelRatio);
    if (!region) return false;
    const full = isFullCrop(region.crop);
    const pageNumber = page.pageNumber;
    if (pageNumber === 1 && !thumbnail && full && Math.max(region.deviceWidth, region.deviceHeight) <= PREFETCH_WIDTH && handle.prefetch) {
      await handle.prefetch;
    }
    // A larger whole-page image already made serves a smaller drawing of the whole page.
    let entry = full && !request.exactRaster ? nativeBitmaps.findFullPage(handle.token, pageNumber, region.deviceWidth, region.deviceHeight) : undefined;
    entry ??= await renderNativePage(handle, pageNumber, region.deviceWidth, region.deviceHeight, region.crop, signal);
    if (signal.aborted || handle.closed) return false;
    const ctx = canvas.getContext('2d');
    if (!ctx) return false;
    // No wait from here on: the image cannot be evicted (and released) before it is drawn.
    paint(ctx, canvas, entry.bitmap, region, pixelRatio);
    canvas.dataset.renderer = handle.renderer || 'native';
    return true;
  } catch (error) {
    if (!signal.aborted && !handle.closed && !errorText(error).includes('CANCELLED')) handle.disabled = true;
    return false;
  }
}

/** White ground, then the image turned by the view rotation about the canvas corner. */
function paint(ctx: CanvasRenderingContext2D, canvas: HTMLCanvasElement, image: DecodedImage, region: NativeRegion, pixelRatio: number): void {
  const width = canvas.width / pixelRatio;
  const height = canvas.height / pixelRatio;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.scale(pixelRatio, pixelRatio);
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, width, height);
  if (region.rotation === 90) {
    ctx.translate(width, 0);
    ctx.rotate(Math.PI / 2);
  } else if (region.rotation === 180) {
    ctx.translate(width, height);
    ctx.rotate(Math.PI);
  } else if (region.rotation === 270) {
    ctx.translate(0, height);
    ctx.rotate(-Math.PI / 2);
  }
  ctx.drawImage(image as unknown as CanvasImageSource, 0, 0, region.outputWidth, region.outputHeight);
  ctx.restore();
}
