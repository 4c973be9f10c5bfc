import { describe, expect, it } from 'vitest';
import type { EmailSignature } from '../foundation/storage';
import { composeBodies, splitSignature, textToHtml } from './messageBody';
import { SIGNATURE_IMAGE_MARKER } from './mailTypes';

const image = { mime: 'image/png' as const, data: btoa('\x89PNG\r\n\x1a\nrest') };
const sig = (text: string, extra: Partial<EmailSignature> = {}): EmailSignature => ({ id: 's', name: 'S', text, ...extra });

describe('splitSignature', () => {
  it.each([
    ['no image: the whole text before', sig('Best\nAnn'), 'Best\nAnn', ''],
    ['image at an offset', sig('Best\nAnn', { image, imageOffset: 4 }), 'Best', '\nAnn'],
    ['image without offset: after the text on its own line', sig('Best', { image }), 'Best\n', ''],
    ['image without offset and no text', sig('', { image }), '', ''],
    ['an offset past the text is the end', sig('ab', { image, imageOffset: 9 }), 'ab', ''],
  ])('%s', (_, signature, before, after) => {
    expect(splitSignature(signature)).toEqual({ before, after });
  });
});

describe('composeBodies', () => {
  it('puts the marker where the image stands, escapes the texts and joins the plain parts by an empty line', () => {
    const out = composeBodies('<div>Hi</div>', 'Hi', sig('Best\nAnn', { image, imageOffset: 4 }));
    expect(out.html).toBe(`<div>Hi</div><br><div>Best${SIGNATURE_IMAGE_MARKER}<br>Ann</div>`);
    expect(out.plain).toBe('Hi\n\nBest\nAnn');
    expect(out.signatureImage?.mime).toBe('image/png');
    expect(Array.from(out.signatureImage!.bytes.slice(0, 4))).toEqual([0x89, 0x50, 0x4e, 0x47]);
  });

  it('has no marker and no image without an image, and leaves out an empty body', () => {
    const out = composeBodies('', '', sig('<Ann> & Co\r\nLtd'));
    expect(out.html).toBe('<br><div>&lt;Ann&gt; &amp; Co<br>Ltd</div>');
    expect(out.html).not.toContain(SIGNATURE_IMAGE_MARKER);
    expect(out.plain).toBe('<Ann> & Co\r\nLtd');
    expect(out.signatureImage).toBeNull();
  });

  it('is the body alone without a signature', () => {
    expect(composeBodies('<b>x</b>', 'x', null)).toEqual({ html: '<b>x</b>', plain: 'x', signatureImage: null });
  });

  it('turns every line break into <br>', () => {
    expect(textToHtml('a\r\nb\nc\rd')).toBe('a<br>b<br>c\rd');
  });
});
