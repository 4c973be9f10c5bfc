import { describe, expect, it, vi } from 'vitest';
import { declaredImageSize, IMAGE_TOO_LARGE, readSignatureImage, WRONG_IMAGE } from './signatureImage';

const u16 = (n: number) => [n >> 8, n & 0xff];
const u32 = (n: number) => [n >>> 24, (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff];

/** The start of a PNG: signature and IHDR chunk declaring the size (nothing decodable after it). */
function pngHead(width: number, height: number): Uint8Array<ArrayBuffer> {
  return new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...u32(13), 0x49, 0x48, 0x44, 0x52, ...u32(width), ...u32(height), 8, 6, 0, 0, 0]);
}

/** The start of a JPEG: SOI, an APP1 segment, then a frame header of the marker. */
function jpegHead(width: number, height: number, frame = 0xc0): Uint8Array<ArrayBuffer> {
  const app = [0xff, 0xe1, ...u16(8), 0x45, 0x78, 0x69, 0x66, 0, 0];
  return new Uint8Array([0xff, 0xd8, ...app, 0xff, 0xff, frame, ...u16(17), 8, ...u16(height), ...u16(width), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]);
}

describe('declared image size', () => {
  it.each([
    ['a PNG', pngHead(640, 480), { width: 640, height: 480 }],
    ['a baseline JPEG after an APP1 segment and a fill byte', jpegHead(1200, 800), { width: 1200, height: 800 }],
    ['a progressive JPEG', jpegHead(300, 200, 0xc2), { width: 300, height: 200 }],
    ['a JPEG whose huffman table comes first', new Uint8Array([0xff, 0xd8, 0xff, 0xc4, 0, 4, 0, 0, ...jpegHead(10, 20).subarray(2)]), { width: 10, height: 20 }],
    ['a JPEG whose scan comes before any frame', new Uint8Array([0xff, 0xd8, 0xff, 0xda, 0, 2]), null],
    ['a cut-off JPEG frame', jpegHead(10, 20).subarray(0, 20), null],
    ['a PNG without IHDR first', (() => { const b = pngHead(1, 1); b[12] = 0x41; return b; })(), null],
    ['text', new TextEncoder().encode('not an image at all, no'), null],
  ])('of %s', (_, bytes, size) => {
    expect(declaredImageSize(bytes)).toEqual(size);
  });
});

describe('reading a signature image', () => {
  const bitmap = (width: number, height: number) => ({ width, height, close: vi.fn() }) as unknown as ImageBitmap;

  it.each([
    ['a PNG', 'image/png', pngHead(5000, 4001)],
    ['a JPEG', 'image/jpeg', jpegHead(5000, 4001)],
  ])('refuses %s declaring more than 20 megapixels without decoding it', async (_, type, head) => {
    const decode = vi.fn(async () => bitmap(1, 1));
    await expect(readSignatureImage(new Blob([head], { type }), decode)).rejects.toThrow(IMAGE_TOO_LARGE);
    expect(decode).not.toHaveBeenCalled();
  });

  it('decodes a picture of exactly 20 megapixels, and checks the decoded size again', async () => {
    const ok = bitmap(5000, 4000);
    await expect(readSignatureImage(new Blob([pngHead(5000, 4000)], { type: 'image/png' }), async () => ok)).resolves.toBe(ok);
    const large = bitmap(5000, 4001);
    await expect(readSignatureImage(new Blob([pngHead(10, 10)], { type: 'image/png' }), async () => large)).rejects.toThrow(IMAGE_TOO_LARGE);
    expect(large.close).toHaveBeenCalled();
  });

  it.each([
    ['another type', new Blob([pngHead(1, 1)], { type: 'image/gif' })],
    ['more than 15 MiB', new Blob([pngHead(1, 1), new Uint8Array(15 * 1024 * 1024)], { type: 'image/png' })],
  ])('refuses a file of %s', async (_, file) => {
    const decode = vi.fn(async () => bitmap(1, 1));
    await expect(readSignatureImage(file, decode)).rejects.toThrow(WRONG_IMAGE);
    expect(decode).not.toHaveBeenCalled();
  });
});
