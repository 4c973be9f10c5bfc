// Small files whose page never finishes drawing (or loading) in pdf.js, made at test time: a form
// that draws itself twice (the drawing doubles at every level), an image declaring a million pixels
// a side, a cross-reference naming an object number near 2^31, and a content stream that inflates
// to gigabytes of drawing operators.

import { deflateRawSync, constants } from 'node:zlib';
import { PDFDocument, PDFName, PDFRawStream } from 'pdf-lib';

async function onePage() {
  const doc = await PDFDocument.create();
  const page = doc.addPage([300, 400]);
  return { doc, page };
}

/** A form XObject whose content draws the form itself twice. */
export async function makeSelfReferencingForm() {
  const { doc, page } = await onePage();
  const form = doc.context.stream('0 0 1 rg 0 0 10 10 re f /Me Do /Me Do', { Type: 'XObject', Subtype: 'Form', BBox: [0, 0, 100, 100] });
  const ref = doc.context.register(form);
  form.dict.set(PDFName.of('Resources'), doc.context.obj({ XObject: { Me: ref } }));
  page.node.set(PDFName.of('Resources'), doc.context.obj({ XObject: { Me: ref } }));
  page.node.set(PDFName.of('Contents'), doc.context.register(doc.context.stream('q /Me Do Q')));
  return doc.save({ useObjectStreams: false });
}

/** An image XObject that declares 1,000,000 × 1,000,000 RGB pixels (its data is a few bytes). */
export async function makeGiantImage() {
  const { doc, page } = await onePage();
  const image = doc.context.flateStream(new Uint8Array(64), { Type: 'XObject', Subtype: 'Image', Width: 1_000_000, Height: 1_000_000, ColorSpace: 'DeviceRGB', BitsPerComponent: 8 });
  page.node.set(PDFName.of('Resources'), doc.context.obj({ XObject: { Im: doc.context.register(image) } }));
  page.node.set(PDFName.of('Contents'), doc.context.register(doc.context.stream('q 300 0 0 400 0 0 cm /Im Do Q')));
  return doc.save({ useObjectStreams: false });
}

/** Hand-written bytes: objects in order, one cross-reference table of the given subsections. */
function handWritten(objects, sections, trailer) {
  let out = '%PDF-1.4\n%\xe2\xe3\xcf\xd3\n';
  const offsets = new Map();
  for (const [number, body] of objects) {
    offsets.set(number, out.length);
    out += `${number} 0 obj\n${body}\nendobj\n`;
  }
  const xref = out.length;
  out += 'xref\n';
  for (const [first, numbers] of sections) {
    out += `${first} ${numbers.length}\n`;
    for (const n of numbers) out += n === 0 ? '0000000000 65535 f \n' : `${String(offsets.get(n)).padStart(10, '0')} 00000 n \n`;
  }
  out += `trailer\n${trailer}\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

/** A page whose content and form are objects numbered near 2^31, named so by the cross-reference table. */
export function makeHugeObjectNumber() {
  const big = 2 ** 31 - 8;
  const content = `q /Big Do Q 0 0 1 rg 20 20 100 100 re f`;
  const form = `0 1 0 rg 0 0 50 50 re f`;
  return handWritten(
    [
      [1, '<< /Type /Catalog /Pages 2 0 R >>'],
      [2, '<< /Type /Pages /Kids [3 0 R] /Count 1 >>'],
      [3, `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /XObject << /Big ${big + 1} 0 R >> >> /Contents ${big} 0 R >>`],
      [big, `<< /Length ${content.length} >>\nstream\n${content}\nendstream`],
      [big + 1, `<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length ${form.length} >>\nstream\n${form}\nendstream`],
    ],
    [
      [0, [0, 1, 2, 3]],
      [big, [big, big + 1]],
    ],
    `<< /Size ${big + 2} /Root 1 0 R >>`,
  );
}

/**
 * A page whose content stream inflates to about 1 GB of line drawing. The deflate data is one block
 * of 1 MiB of operators, ended by a full flush (so it stands alone), repeated 1,000 times, then an
 * empty final block: a few megabytes of file, made in milliseconds.
 */
export async function makeEndlessContent() {
  const line = Buffer.from('0 0 m 300 400 l 300 0 l 0 400 l S\n');
  const chunk = Buffer.alloc(Math.floor((1 << 20) / line.length) * line.length);
  for (let at = 0; at < chunk.length; at += line.length) line.copy(chunk, at);
  const block = deflateRawSync(chunk, { level: 9, finishFlush: constants.Z_FULL_FLUSH });
  const last = deflateRawSync(Buffer.alloc(0));
  const data = Buffer.concat([Buffer.from([0x78, 0x9c]), ...Array.from({ length: 1000 }, () => block), last]);
  const { doc, page } = await onePage();
  page.node.set(PDFName.of('Contents'), doc.context.register(PDFRawStream.of(doc.context.obj({ Filter: 'FlateDecode', Length: data.length }), data)));
  return doc.save({ useObjectStreams: false });
}

/** Every kind, by the name the tests print. */
export async function stallFixtures() {
  return {
    'self-referencing form': await makeSelfReferencingForm(),
    'giant declared image': await makeGiantImage(),
    'object number near 2^31': makeHugeObjectNumber(),
    'endless content stream': await makeEndlessContent(),
  };
}

/** One page of `count` copies of one stroke (its path and `S`). */
export async function makeStrokes(count, stroke) {
  const { doc, page } = await onePage();
  page.node.set(PDFName.of('Contents'), doc.context.register(doc.context.flateStream(stroke.repeat(count))));
  return doc.save({ useObjectStreams: false });
}
