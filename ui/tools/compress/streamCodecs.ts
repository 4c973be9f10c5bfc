// Deflating and inflating stream contents: deflate through the platform's compression stream, and
// inflate with a ceiling, so that a stream that claims a small image cannot expand without bound.

import { Inflate } from 'pako';

async function readAll(stream: ReadableStream<Uint8Array>): Promise<Uint8Array> {
  const chunks: Uint8Array[] = [];
  let total = 0;
  const reader = stream.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    total += value.length;
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

/** The bytes deflated in zlib format (RFC 1950) by the platform's compression stream. */
export async function deflateBytes(bytes: Uint8Array): Promise<Uint8Array> {
  const stream = new Blob([bytes as Uint8Array<ArrayBuffer>]).stream().pipeThrough(new CompressionStream('deflate'));
  return readAll(stream);
}

export const INFLATE_LIMIT_EXCEEDED = 'Image data is larger than its size says';

/**
 * The zlib (or raw deflate) data inflated, failing once the output would pass `limit` bytes.
 * Data that ends early yields what it holds, as PDF readers do.
 */
export function inflateBounded(bytes: Uint8Array, limit: number): Uint8Array {
  const zlib = bytes.length >= 2 && (bytes[0] & 0x0f) === 8 && ((bytes[0] << 8) | bytes[1]) % 31 === 0;
  const inflate = new Inflate(zlib ? {} : { raw: true });
  const chunks: Uint8Array[] = [];
  let total = 0;
  inflate.onData = (chunk: Uint8Array) => {
    total += chunk.length;
    if (total > limit) throw new Error(INFLATE_LIMIT_EXCEEDED);
    chunks.push(chunk.slice());
  };
  const CHUNK = 1 << 16;
  for (let at = 0; at < bytes.length; at += CHUNK) {
    const last = at + CHUNK >= bytes.length;
    inflate.push(bytes.subarray(at, at + CHUNK), last);
    if (inflate.err) {
      if (total > 0) break;
      throw new Error(inflate.msg || 'Invalid deflate data');
    }
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}
