// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { readSignatureText, textOffsetAt } from './signatureText';

function area(html: string): HTMLElement {
  const div = document.createElement('div');
  div.innerHTML = html;
  return div;
}

describe('readSignatureText', () => {
  it.each([
    ['text with line feeds and the image', 'Best<img data-signature-image>\nAnn', 'Best\nAnn', 4],
    ['line breaks as <br>, the filler left out', 'a<br>b<br data-filler>', 'a\nb', null],
    ['blocks made for new lines', 'Best<div>Ann</div><div><img data-signature-image>x</div>', 'Best\nAnn\nx', 9],
    ['an image deleted from the text', 'Best\nAnn', 'Best\nAnn', null],
    ['a foreign image is no signature image', 'a<img src="x">b', 'ab', null],
  ])('%s', (_, html, text, imageAt) => {
    expect(readSignatureText(area(html))).toEqual({ text, imageAt });
  });

  it('counts the caret offset as the text before it, without the image', () => {
    const root = area('ab<img data-signature-image>cd<br>ef');
    const cd = root.childNodes[2];
    const ef = root.childNodes[4];
    expect(textOffsetAt(root, cd, 1)).toBe(3);
    expect(textOffsetAt(root, ef, 2)).toBe(7);
    expect(textOffsetAt(root, root, 0)).toBe(0);
  });
});
