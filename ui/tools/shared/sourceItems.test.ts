import { afterEach, describe, expect, it, vi } from 'vitest';
import { holdsSource, isListedPath, pathCandidates, replacedItems } from './sourceItems';
import type { ToolSource } from '../../foundation/documentTypes';

const bytes = new Uint8Array([1, 2, 3]);
const source: ToolSource = { id: 'tab-1', name: 'Report.pdf', path: '/d/Report.pdf', bytes, rotation: 0, modified: true };

afterEach(() => vi.unstubAllGlobals());

describe('the files of the export and image screens', () => {
  it.each([
    // platform, path, listed
    ['Linux x86_64', '/d/a.pdf', true],
    ['Linux x86_64', '/d/A.pdf', false],
    ['Linux x86_64', '/d/b.pdf', true],
    ['Win32', '/d/A.PDF', true],
    ['Win32', '\\d\\B.pdf', true],
    ['Win32', '/d/c.pdf', false],
  ])('on %s %s is listed already: %s', (platform, path, listed) => {
    vi.stubGlobal('navigator', { platform });
    const batch = ['/d/b.pdf'];
    expect(isListedPath([{ path: '/d/a.pdf' }, {}], batch, path)).toBe(listed);
    expect(batch.includes(path)).toBe(!listed || path === '/d/b.pdf');
  });

  it('lets the main window document stand for its own path, with its view rotation written in and its protection carried', async () => {
    const read = vi.fn(async () => new Uint8Array([9]));
    const [own, other] = pathCandidates(['/d/Report.pdf', '/d/Other.pdf'], source, 'document.pdf', read);
    expect(await own.read()).toEqual({ bytes, sourceId: 'tab-1', sourceBytes: bytes, sourceRotation: 0, kept: source });
    expect((await own.read()).bytes).not.toBe(bytes);
    expect(other.name).toBe('Other.pdf');
    expect(await other.read()).toEqual({ bytes: new Uint8Array([9]) });
    expect(read).toHaveBeenCalledWith('/d/Other.pdf');
  });

  it('replaces earlier copies of the document and items with its path; holds a copy only of the very bytes and rotation', () => {
    const items = [
      { path: '/d/x.pdf' },
      { sourceId: 'tab-1', sourceBytes: bytes, sourceRotation: 0 },
      { path: '/d/Report.pdf' },
      { sourceId: 'tab-2', sourceBytes: bytes, sourceRotation: 0 },
    ];
    expect(replacedItems(items, 'tab-1', { path: '/d/Report.pdf' })).toEqual([items[1], items[2]]);
    expect(replacedItems(items, 'tab-1', {})).toEqual([items[1]]);
    expect(holdsSource(items, source)).toBe(true);
    expect(holdsSource(items, { ...source, rotation: 90 })).toBe(false);
    expect(holdsSource(items, { ...source, bytes: bytes.slice() })).toBe(false);
  });
});
