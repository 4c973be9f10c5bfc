// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { releaseCanvasesIn, replaceHostChildren } from './canvasRelease';

function canvas(width = 300, height = 200): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  return c;
}

describe('canvases the viewer drops', () => {
  it('a host given new content frees the canvases it drops and keeps the one it shows again', () => {
    const host = document.createElement('div');
    const frame = canvas(120, 80);
    const old = canvas();
    host.append(frame, old);
    const fresh = canvas(640, 480);
    replaceHostChildren(host, [frame, fresh]);
    expect(Array.from(host.children)).toEqual([frame, fresh]);
    expect([old.width, old.height]).toEqual([0, 0]);
    expect([frame.width, frame.height]).toEqual([120, 80]);
    expect([fresh.width, fresh.height]).toEqual([640, 480]);
  });

  it('a host that goes away frees every canvas in it and is left empty', () => {
    const host = document.createElement('div');
    const a = canvas();
    const b = canvas();
    const text = document.createElement('span');
    host.append(a, text, b);
    releaseCanvasesIn(host);
    expect(host.children.length).toBe(0);
    expect([a.width, a.height, b.width, b.height]).toEqual([0, 0, 0, 0]);
  });
});
