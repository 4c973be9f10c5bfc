// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { adjustHost, recordOf, setRecord, showInHost } from './frameDom';

const VIEW = { width: 400, height: 500 };

function drawn(key: string, view = VIEW, extra: Partial<{ left: number; top: number; frameCopy: boolean }> = {}): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = view.width;
  c.height = view.height;
  setRecord(c, { frameKey: key, view, left: 0, top: 0, width: view.width, height: view.height, frameCopy: false, renderer: 'pdfjs', ...extra });
  return c;
}

function hostWith(...canvases: HTMLCanvasElement[]): HTMLDivElement {
  const host = document.createElement('div');
  host.append(...canvases);
  return host;
}

const keys = (host: HTMLElement) => Array.from(host.children, (c) => recordOf(c as HTMLCanvasElement)?.frameKey);

describe('what a page host shows while it draws anew', () => {
  it('keeps the drawing of a replaced document, stretched to the new box, until the new drawing comes', () => {
    const old = drawn('["doc 1"]');
    const host = hostWith(old);
    adjustHost(host, '["doc 2"]', { width: 480, height: 600 });
    expect(host.children).toHaveLength(1);
    expect(old.style.transform).toBe('scale(1.2, 1.2)');

    const fresh = drawn('["doc 2"]', { width: 480, height: 600 });
    showInHost(host, fresh, '["doc 2"]', { width: 480, height: 600 }, false);
    expect(Array.from(host.children)).toEqual([fresh]);
  });

  it.each([
    ['a box of another shape (a turned page)', { width: 500, height: 400 }],
    ['an empty box', { width: 0, height: 0 }],
  ])('drops the old drawing for %s', (_name, box) => {
    const host = hostWith(drawn('["doc 1"]'));
    adjustHost(host, '["doc 2"]', box);
    expect(host.children).toHaveLength(0);
  });

  it('drops the old drawing once something of the new key is shown', () => {
    const current = drawn('["doc 2"]');
    const host = hostWith(drawn('["doc 1"]'), current);
    adjustHost(host, '["doc 2"]', VIEW);
    expect(Array.from(host.children)).toEqual([current]);
  });

  it('keeps an old frame copy over the box, and drops canvases nobody drew', () => {
    const copy = drawn('["doc 1"]', VIEW, { frameCopy: true });
    const host = hostWith(copy, document.createElement('canvas'));
    adjustHost(host, '["doc 2"]', { width: 200, height: 250 });
    expect(keys(host)).toEqual(['["doc 1"]']);
    expect([copy.style.width, copy.style.height]).toEqual(['200px', '250px']);
  });

  it('stretches a drawing of the same key and keeps its place', () => {
    const cropped = drawn('["doc 1"]', VIEW, { left: 40, top: 50 });
    const host = hostWith(cropped);
    adjustHost(host, '["doc 1"]', { width: 800, height: 1000 });
    expect([cropped.style.transform, cropped.style.left, cropped.style.top]).toEqual(['scale(2, 2)', '80px', '100px']);
  });
});
