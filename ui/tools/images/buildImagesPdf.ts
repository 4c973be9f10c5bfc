// JPG / PNG to PDF: each image on its own page, combined into one PDF or one PDF per image.

import { PDFDocument, clip, endPath, popGraphicsState, pushGraphicsState, rectangle } from 'pdf-lib';
import { throwIfCancelled, yieldToEventLoop } from '../shared/cancellation';
import { uniqueOutputName } from '../shared/outputNames';
import { decodeImage, IMAGE_TOO_LARGE, turnedPng } from './imageDecoding';
import { pdfNameOf, placeImage, type ImagePdfSettings } from './imageLayout';
import { MAX_EXPORT_PIXELS } from '../exports/canvasImages';

export interface ImageInput {
  name: string;
  bytes: Uint8Array;
  /** 0, 90, 180 or 270. */
  rotation: number;
}

export interface OutputFile {
  name: string;
  bytes: Uint8Array;
}

export async function buildImagesPdf(
  items: readonly ImageInput[],
  settings: ImagePdfSettings,
  signal?: AbortSignal,
  onProgress?: (done: number) => void,
): Promise<OutputFile[]> {
  const outputs: OutputFile[] = [];
  const used = new Set<string>();
  let doc = await PDFDocument.create();
  for (let i = 0; i < items.length; i++) {
    throwIfCancelled(signal);
    const item = items[i];
    const image = await decodeImage(item.bytes, item.name);
    let turned: { png: Uint8Array; width: number; height: number };
    try {
      if (image.width * image.height > MAX_EXPORT_PIXELS) throw new Error(IMAGE_TOO_LARGE);
      turned = await turnedPng(image, item.rotation);
    } finally {
      image.release();
    }
    const embedded = await doc.embedPng(turned.png);
    const place = placeImage(turned.width, turned.height, settings);
    const page = doc.addPage([place.pageWidth, place.pageHeight]);
    page.pushOperators(pushGraphicsState(), rectangle(place.box.x, place.box.y, place.box.width, place.box.height), clip(), endPath());
    page.drawImage(embedded, place.image);
    page.pushOperators(popGraphicsState());
    throwIfCancelled(signal);
    if (settings.separate) {
      outputs.push({ name: uniqueOutputName(pdfNameOf(item.name), used), bytes: await doc.save() });
      doc = await PDFDocument.create();
    }
    onProgress?.(i + 1);
    await yieldToEventLoop();
  }
  if (!settings.separate && items.length > 0) outputs.push({ name: 'images.pdf', bytes: await doc.save() });
  return outputs;
}
