// A whole page saved as a JPEG file straight from the native renderer: the back-end writes the
// JPEG itself, so the page neither decodes nor encodes it. It declines (null) wherever
// the native drawing would, and the caller then draws the page with pdf.js or the native image.

import { errorText } from '../../foundation/bridge';
import type { NativeFileRequest } from '../nativeSeam';
import { isAnnotationFree } from './annotationFree';
import { MAX_NATIVE_PIXELS, MAX_NATIVE_SIDE } from './readerHandle';
import { attachedReader } from './readerSessions';
import { renderNativeFile } from './renderNativePage';

/** JPEG qualities the back-end writes. */
const MIN_JPEG_QUALITY = 30;
const MAX_JPEG_QUALITY = 100;

export async function nativePageFile(request: NativeFileRequest): Promise<Uint8Array | null> {
  const handle = attachedReader(request.pdf);
  if (!handle || handle.closed || handle.disabled || handle.renderer !== 'pdfium') return null;
  const { page, width, height, signal } = request;
  if (!(width >= 1 && height >= 1) || width > MAX_NATIVE_SIDE || height > MAX_NATIVE_SIDE || width * height > MAX_NATIVE_PIXELS) return null;
  const { quality } = request;
  if (!Number.isInteger(quality) || quality < MIN_JPEG_QUALITY || quality > MAX_JPEG_QUALITY) return null;
  try {
    // The native image shows page content only.
    if (!(await isAnnotationFree(page))) return null;
    return await renderNativeFile(handle, page.pageNumber, width, height, quality, signal);
  } catch (error) {
    if (!signal.aborted && !handle.closed && !errorText(error).includes('CANCELLED')) handle.disabled = true;
    return null;
  }
}
