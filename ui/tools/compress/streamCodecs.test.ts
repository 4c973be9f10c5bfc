import { describe, expect, it } from 'vitest';
import { deflate, deflateRaw, inflate } from 'pako';
import { deflateBytes, inflateBounded, INFLATE_LIMIT_EXCEEDED } from './streamCodecs';

// Whole documents are written and read here: room for a loaded machine (not a speed target).
const PDF_WORK_TIMEOUT = 30_000;

// Samples that do not repeat too simply, so that the deflated data spans several blocks.
/** Byte-wise equality (a deep comparison of long arrays is slow). */
const same = (a: Uint8Array, b: Uint8Array) => Buffer.from(a.buffer, a.byteOffset, a.length).equals(Buffer.from(b.buffer, b.byteOffset, b.length));

const samples = Uint8Array.from({ length: 200_000 }, (_, i) => (i * 31 + (i >> 9)) & 0xff);

describe('stream codecs', { timeout: PDF_WORK_TIMEOUT }, () => {
  it('deflateBytes writes zlib data (RFC 1950) that inflates back to the input', async () => {
    const out = await deflateBytes(samples);
    expect(out[0] & 0x0f).toBe(8);
    expect(((out[0] << 8) | out[1]) % 31).toBe(0);
    expect(out.length).toBeLessThan(samples.length);
    expect(same(inflate(out), samples)).toBe(true);
  });

  it.each([
    ['zlib data', deflate(samples), samples.length, samples],
    ['raw deflate data', deflateRaw(samples), samples.length, samples],
    ['zlib data with room to spare', deflate(samples), samples.length * 2, samples],
  ])('inflates %s', async (_, data, limit, expected) => {
    expect(same(await inflateBounded(data, limit), expected)).toBe(true);
  });

  it('data cut short yields the part it holds', async () => {
    const data = deflate(samples);
    const part = await inflateBounded(data.subarray(0, Math.floor(data.length / 2)), samples.length);
    expect(part.length).toBeGreaterThan(0);
    expect(part.length).toBeLessThan(samples.length);
    expect(same(part, samples.subarray(0, part.length))).toBe(true);
  });

  it.each([
    ['output past the limit', deflate(samples), samples.length - 1, INFLATE_LIMIT_EXCEEDED],
    ['a bomb: 50 MB of zeros for a 1 MB limit', deflate(new Uint8Array(50_000_000)), 1_000_000, INFLATE_LIMIT_EXCEEDED],
  ])('fails on %s', async (_, data, limit, message) => {
    await expect(inflateBounded(data, limit)).rejects.toThrow(message);
  });

  it('fails on data that is not deflated at all', async () => {
    await expect(inflateBounded(Uint8Array.from([0xff, 0xff, 0xff, 0xff, 0x00, 0x01]), 1000)).rejects.toThrow();
  });
});
