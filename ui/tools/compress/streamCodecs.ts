// Deflating and inflating stream contents through the platform's compression streams; inflating
// has a ceiling, so that a stream that claims a small image cannot expand without bound.

/**
 * The bytes as a stream of one chunk, made in the page. (A Blob's stream is read through the
 * engine's blob store in small pieces, which made inflating a large image several times slower.)
 */
function streamOf(bytes: Uint8Array): ReadableStream<BufferSource> {
  return new ReadableStream<BufferSource>({
    start(controller) {
      controller.enqueue(bytes as Uint8Array<ArrayBuffer>);
      controller.close();
    },
  });
}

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
  const stream = streamOf(bytes).pipeThrough(new CompressionStream('deflate'));
  return readAll(stream);
}

export const INFLATE_LIMIT_EXCEEDED = 'Image data is larger than its size says';

function isZlibHeader(bytes: Uint8Array): boolean {
  return bytes.length >= 2 && (bytes[0] & 0x0f) === 8 && ((bytes[0] << 8) | bytes[1]) % 31 === 0;
}

/**
 * The zlib (or raw deflate) data inflated by the platform's decompression stream, failing once the
 * output would pass `limit` bytes (the rest is never inflated). Data that ends early or is damaged
 * after some output yields what it holds, as PDF readers do.
 */
export async function inflateBounded(bytes: Uint8Array, limit: number): Promise<Uint8Array> {
  const format = isZlibHeader(bytes) ? 'deflate' : 'deflate-raw';
  const reader = streamOf(bytes).pipeThrough(new DecompressionStream(format)).getReader();
  const out = new Uint8Array(limit);
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (total + value.length > limit) throw new Error(INFLATE_LIMIT_EXCEEDED);
      out.set(value, total);
      total += value.length;
    }
  } catch (error) {
    reader.cancel().catch(() => {});
    if ((error as Error).message === INFLATE_LIMIT_EXCEEDED || total === 0) throw error;
  }
  return out.subarray(0, total);
}
