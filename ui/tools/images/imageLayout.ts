// Where an image lands on its PDF page: page size, orientation, margin box and fit. Pure.

export type PageSizeName = 'A4' | 'Letter' | 'Original';
export type Orientation = 'auto' | 'portrait' | 'landscape';
export type Fit = 'contain' | 'cover';

export interface ImagePdfSettings {
  size: PageSizeName;
  orientation: Orientation;
  /** Points: 0, 12 or 24. */
  margin: number;
  fit: Fit;
  /** One PDF per image. */
  separate: boolean;
}

export const DEFAULT_IMAGE_PDF_SETTINGS: ImagePdfSettings = { size: 'A4', orientation: 'auto', margin: 12, fit: 'contain', separate: false };

/** The largest page side a PDF reader accepts (points); an "Original" page is kept within it. */
export const MAX_PAGE_SIDE = 14400;

export interface ImagePlacement {
  pageWidth: number;
  pageHeight: number;
  /** The margin box (the clip). */
  box: { x: number; y: number; width: number; height: number };
  /** The image rectangle, centred on the page. */
  image: { x: number; y: number; width: number; height: number };
}

/** The page and image rectangles (PDF points, origin bottom left) of a canvas of the given pixel size. */
export function placeImage(canvasWidth: number, canvasHeight: number, settings: ImagePdfSettings): ImagePlacement {
  let pageWidth: number;
  let pageHeight: number;
  if (settings.size === 'Original') {
    pageWidth = canvasWidth * 0.75;
    pageHeight = canvasHeight * 0.75;
    // A page above the readers' limit would not open: it is scaled down, keeping its shape.
    const over = Math.max(pageWidth, pageHeight) / MAX_PAGE_SIDE;
    if (over > 1) {
      pageWidth /= over;
      pageHeight /= over;
    }
  } else {
    [pageWidth, pageHeight] = settings.size === 'Letter' ? [612, 792] : [595.28, 841.89];
    const landscape = settings.orientation === 'landscape' || (settings.orientation === 'auto' && canvasWidth > canvasHeight);
    if (landscape) [pageWidth, pageHeight] = [pageHeight, pageWidth];
  }
  const m = Math.min(settings.margin, Math.min(pageWidth, pageHeight) / 4);
  const box = { x: m, y: m, width: pageWidth - 2 * m, height: pageHeight - 2 * m };
  const sx = box.width / canvasWidth;
  const sy = box.height / canvasHeight;
  const scale = settings.fit === 'cover' ? Math.max(sx, sy) : Math.min(sx, sy);
  const width = canvasWidth * scale;
  const height = canvasHeight * scale;
  return { pageWidth, pageHeight, box, image: { x: (pageWidth - width) / 2, y: (pageHeight - height) / 2, width, height } };
}

/** The canvas size of an image turned by a multiple of 90 degrees. */
export function turnedSize(width: number, height: number, rotation: number): { width: number; height: number } {
  return rotation === 90 || rotation === 270 ? { width: height, height: width } : { width, height };
}

/** The output name of an image as its own PDF: its last extension replaced by ".pdf". */
export function pdfNameOf(imageName: string): string {
  const dot = imageName.lastIndexOf('.');
  return (dot > 0 ? imageName.slice(0, dot) : imageName) + '.pdf';
}
