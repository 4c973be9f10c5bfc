// Where the viewer asks the native page renderer first. The client of the back-end's renderer
// installs itself here; until it does (and outside the desktop shell), every request declines and
// the caller draws the page with pdf.js.

import type { PDFDocumentProxy, PDFPageProxy } from '../document/pdfjs';

export interface NativeDrawRequest {
  pdf: PDFDocumentProxy;
  page: PDFPageProxy;
  canvas: HTMLCanvasElement;
  /** The viewport scale of the drawing. */
  scale: number;
  /** The view rotation (the page's own rotation is the renderer's business). */
  rotation: number;
  /** The region in view pixels at that scale. */
  left: number;
  top: number;
  width: number;
  height: number;
  thumbnail: boolean;
  signal: AbortSignal;
  pixelRatio: number;
  exactRaster?: boolean;
}

/** A whole page, with its own rotation, as a JPEG file of width × height pixels. */
export interface NativeFileRequest {
  pdf: PDFDocumentProxy;
  page: PDFPageProxy;
  width: number;
  height: number;
  /** JPEG quality, 30 to 100. */
  quality: number;
  signal: AbortSignal;
}

export interface SharedNativeReader {
  /** Completes when the session is attached or given up; never fails. */
  ready: Promise<void>;
  release(): void;
}

export interface NativeRendererClient {
  /** True when the region was drawn natively; false when the caller must draw it with pdf.js. */
  drawNativePage(request: NativeDrawRequest): Promise<boolean>;
  /** The JPEG file's bytes made by the native renderer; null when the caller must make it itself. */
  nativePageFile(request: NativeFileRequest): Promise<Uint8Array | null>;
  shareNativeReader(pdf: PDFDocumentProxy, path: string, bytes: Uint8Array): SharedNativeReader;
  releaseNativeReader(pdf: PDFDocumentProxy): void;
}

let client: NativeRendererClient | null = null;

export function installNativeRenderer(next: NativeRendererClient | null): void {
  client = next;
}

export async function drawNativePage(request: NativeDrawRequest): Promise<boolean> {
  if (!client) return false;
  try {
    return await client.drawNativePage(request);
  } catch {
    return false;
  }
}

export async function nativePageFile(request: NativeFileRequest): Promise<Uint8Array | null> {
  if (!client) return null;
  try {
    return await client.nativePageFile(request);
  } catch {
    return null;
  }
}

export function shareNativeReader(pdf: PDFDocumentProxy, path: string, bytes: Uint8Array): SharedNativeReader {
  if (!client) return { ready: Promise.resolve(), release: () => {} };
  return client.shareNativeReader(pdf, path, bytes);
}

export function releaseNativeReader(pdf: PDFDocumentProxy): void {
  client?.releaseNativeReader(pdf);
}
