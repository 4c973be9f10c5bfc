// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { attachSelectionEnd } from './textSelection';

function textLayer(...words: string[]): HTMLDivElement {
  const layer = document.createElement('div');
  layer.className = 'textLayer';
  layer.style.width = '612px';
  for (const w of words) {
    const span = document.createElement('span');
    span.textContent = w;
    layer.append(span);
  }
  document.body.append(layer);
  return layer;
}

function select(from: Node, fromOffset: number, to: Node, toOffset: number): void {
  const range = document.createRange();
  range.setStart(from, fromOffset);
  range.setEnd(to, toOffset);
  const s = document.getSelection()!;
  s.removeAllRanges();
  s.addRange(range);
  document.dispatchEvent(new Event('selectionchange'));
}

const order = (layer: HTMLElement) => Array.from(layer.children, (c) => c.textContent || c.className);

describe('the end block of a text layer while a selection is dragged', () => {
  afterEach(() => {
    document.getSelection()?.removeAllRanges();
    document.body.replaceChildren();
  });

  it('stands after the span where the selection ends, covering the layer, and goes back when the pointer is released', () => {
    const layer = textLayer('Quarterly', 'figures', 'arrive');
    attachSelectionEnd(layer);
    expect(order(layer)).toEqual(['Quarterly', 'figures', 'arrive', 'endOfContent']);
    const [first, second] = Array.from(layer.querySelectorAll('span'));
    select(first.firstChild!, 0, second.firstChild!, 3);
    expect(order(layer)).toEqual(['Quarterly', 'figures', 'endOfContent', 'arrive']);
    expect(layer.classList.contains('selecting')).toBe(true);
    expect((layer.querySelector('.endOfContent') as HTMLElement).style.width).toBe('612px');

    document.dispatchEvent(new Event('pointerup'));
    expect(order(layer)).toEqual(['Quarterly', 'figures', 'arrive', 'endOfContent']);
    expect(layer.classList.contains('selecting')).toBe(false);
    expect(document.getSelection()!.toString()).toBe('Quarterlyfig');
  });

  it('stands before the span where the selection starts when the start is what moves', () => {
    const layer = textLayer('one', 'two', 'three');
    attachSelectionEnd(layer);
    const spans = Array.from(layer.querySelectorAll('span'));
    select(spans[1].firstChild!, 1, spans[2].firstChild!, 2);
    select(spans[0].firstChild!, 1, spans[2].firstChild!, 2);
    expect(order(layer)).toEqual(['endOfContent', 'one', 'two', 'three']);
  });

  it('leaves layers the selection does not touch alone, and detaching removes the block', () => {
    const a = textLayer('left');
    const b = textLayer('right');
    attachSelectionEnd(a);
    const detach = attachSelectionEnd(b);
    select(a.querySelector('span')!.firstChild!, 0, a.querySelector('span')!.firstChild!, 2);
    expect([a.classList.contains('selecting'), b.classList.contains('selecting')]).toEqual([true, false]);
    expect(order(b)).toEqual(['right', 'endOfContent']);
    detach();
    expect(order(b)).toEqual(['right']);
  });
});
