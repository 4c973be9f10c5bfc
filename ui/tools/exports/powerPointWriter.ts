// The PowerPoint writer (PptxGenJS): one slide per page on a layout of the first page's size, each
// page centred, as a picture or as images and text boxes.

import PptxGenJS from 'pptxgenjs';
import { throwIfCancelled, yieldToEventLoop } from '../shared/cancellation';
import { dataUrl } from './canvasImages';
import { extractTextCells } from './pageLayout';
import { renderPageImage } from './renderPageImage';
import { NO_TEXT_EDITABLE, type WriterInput } from './exportTypes';

/** Where a page of the given size in points lands on a slide (inches): scale k and the centring offsets. */
export function slidePlacement(slide: { width: number; height: number }, page: { width: number; height: number }): { k: number; ox: number; oy: number } {
  const k = Math.min(slide.width / page.width, slide.height / page.height);
  return { k, ox: (slide.width - page.width * k) / 2, oy: (slide.height - page.height * k) / 2 };
}

export async function writePowerPoint({ pdf, bytes, pages, options, signal, onProgress }: WriterInput): Promise<Uint8Array> {
  const pptx = new PptxGenJS();
  const editable = options.mode === 'editable';
  let slideSize: { width: number; height: number } | null = null;
  for (let k = 0; k < pages.length; k++) {
    throwIfCancelled(signal);
    const layout = await extractTextCells(pdf, pages[k], bytes, signal, editable);
    if (!slideSize) {
      slideSize = { width: layout.width / 72, height: layout.height / 72 };
      pptx.defineLayout({ name: 'PDF', width: slideSize.width, height: slideSize.height });
      pptx.layout = 'PDF';
      pptx.author = 'Zarvo PDF';
      pptx.subject = editable ? 'Editable PDF text and images' : 'Page images';
    }
    const slide = pptx.addSlide();
    const { k: scale, ox, oy } = slidePlacement(slideSize, layout);
    if (!editable) {
      const png = await renderPageImage(pdf, pages[k], options.dpi, 'png', 100, signal);
      slide.addImage({ data: dataUrl(png, 'image/png'), x: ox, y: oy, w: layout.width * scale, h: layout.height * scale });
    } else {
      if (layout.cells.length === 0) throw new Error(NO_TEXT_EDITABLE);
      for (const image of layout.images) {
        slide.addImage({
          data: dataUrl(image.bytes, 'image/png'),
          x: ox + image.x * scale,
          y: oy + image.y * scale,
          w: Math.max(0.01, image.width * scale),
          h: Math.max(0.01, image.height * scale),
        });
      }
      for (const cell of layout.cells) {
        slide.addText(cell.text, {
          x: Math.max(0, ox + cell.x * scale),
          y: Math.max(0, oy + cell.y * scale),
          w: Math.max(0.1, Math.min(slideSize.width, cell.width * scale + 0.12)),
          h: Math.max(0.12, cell.height * scale * 1.5),
          fontFace: cell.font,
          fontSize: cell.height * scale * 72,
          bold: cell.bold,
          italic: cell.italic,
          margin: 0,
          breakLine: false,
          wrap: false,
          rotate: Math.round(cell.angle),
          fit: 'resize',
        });
      }
    }
    onProgress?.(k + 1);
    await yieldToEventLoop();
  }
  throwIfCancelled(signal);
  const out = await pptx.write({ outputType: 'arraybuffer' });
  return new Uint8Array(out as ArrayBuffer);
}
