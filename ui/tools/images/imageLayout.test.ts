import { describe, expect, it } from 'vitest';
import { DEFAULT_IMAGE_PDF_SETTINGS, MAX_PAGE_SIDE, pdfNameOf, placeImage, turnedSize, type ImagePdfSettings } from './imageLayout';
import { moveItem } from './itemOrder';
import { pageImageName } from './pdfToImages';
import { uniqueOutputName } from '../shared/outputNames';

const settings = (change: Partial<ImagePdfSettings> = {}): ImagePdfSettings => ({ ...DEFAULT_IMAGE_PDF_SETTINGS, ...change });

describe('placeImage', () => {
  it('puts a wide image on a landscape A4 page, fitted into the margin box and centred', () => {
    const p = placeImage(3000, 2000, settings());
    expect([p.pageWidth, p.pageHeight]).toEqual([841.89, 595.28]);
    expect(p.box.width).toBeCloseTo(817.89, 6);
    expect(p.box.height).toBeCloseTo(571.28, 6);
    const scale = Math.min(817.89 / 3000, 571.28 / 2000);
    expect(p.image.width).toBeCloseTo(3000 * scale, 6);
    expect(p.image.height).toBeCloseTo(2000 * scale, 6);
    expect(p.image.x + p.image.width / 2).toBeCloseTo(841.89 / 2, 6);
    expect(p.image.y + p.image.height / 2).toBeCloseTo(595.28 / 2, 6);
  });

  it.each([
    ['A4', 'auto', 100, 200, [595.28, 841.89]],
    ['A4', 'portrait', 300, 200, [595.28, 841.89]],
    ['A4', 'landscape', 100, 200, [841.89, 595.28]],
    ['Letter', 'auto', 300, 200, [792, 612]],
    ['Letter', 'auto', 200, 300, [612, 792]],
    ['Original', 'landscape', 200, 300, [150, 225]],
    ['Original', 'auto', 3000, 2000, [2250, 1500]],
  ] as const)('%s %s of %ix%i gives %j', (size, orientation, w, h, page) => {
    const p = placeImage(w, h, settings({ size, orientation }));
    expect([p.pageWidth, p.pageHeight]).toEqual(page);
  });

  it('keeps an "Original" page within the page size limit, keeping its shape', () => {
    const p = placeImage(40000, 1000, settings({ size: 'Original' }));
    expect(p.pageWidth).toBeCloseTo(MAX_PAGE_SIDE, 6);
    expect(p.pageHeight).toBeCloseTo(MAX_PAGE_SIDE / 40, 6);
  });

  it('fills the box when covering, so the image overflows on one side', () => {
    const p = placeImage(1000, 1000, settings({ fit: 'cover', margin: 0 }));
    expect(p.image.width).toBeCloseTo(841.89, 6);
    expect(p.image.x).toBeLessThan(0);
    expect(p.image.y).toBeCloseTo(0, 6);
  });

  it('limits the margin to a quarter of the shorter page side', () => {
    const p = placeImage(40, 40, settings({ size: 'Original', margin: 24 }));
    expect(p.box).toEqual({ x: 7.5, y: 7.5, width: 15, height: 15 });
  });
});

describe('names and order', () => {
  it('names separate PDFs after their images, unique within the run', () => {
    const used = new Set<string>();
    expect(['a.png', 'a.jpg', 'b.x.jpeg', 'noext'].map((n) => uniqueOutputName(pdfNameOf(n), used))).toEqual(['a.pdf', 'a-2.pdf', 'b.x.pdf', 'noext.pdf']);
  });

  it('names page images after the PDF and page', () => {
    expect(pageImageName('Report.PDF', 2, 'png')).toBe('Report-page-2.png');
    expect(pageImageName('a.pdf.pdf', 1, 'jpg')).toBe('a.pdf-page-1.jpg');
  });

  it('turns the canvas for quarter turns', () => {
    expect(turnedSize(30, 20, 90)).toEqual({ width: 20, height: 30 });
    expect(turnedSize(30, 20, 180)).toEqual({ width: 30, height: 20 });
    expect(turnedSize(30, 20, 270)).toEqual({ width: 20, height: 30 });
  });

  it('moves an item to the target place', () => {
    expect(moveItem(['a', 'b', 'c', 'd'], 0, 2)).toEqual(['b', 'c', 'a', 'd']);
    expect(moveItem(['a', 'b', 'c', 'd'], 3, 0)).toEqual(['d', 'a', 'b', 'c']);
  });
});
