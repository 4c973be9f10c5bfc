import { describe, expect, it } from 'vitest';
import { MemoryStore } from '../tests/unit/memoryStore';
import { readRecentFiles, searchFiles, togglePin, touchRecent, writeRecentFiles } from './recentFiles';

const e = (path: string, name = path.split('/').pop()!) => ({ path, name });

describe('recent files record', () => {
  it.each([
    ['absent', undefined],
    ['JSON null', 'null'],
    ['a number', '4'],
    ['a text', '"x"'],
    ['unreadable', '{'],
  ])('reads the legacy keys when zarvo-files-v3 is %s', (_, files) => {
    const init: Record<string, string> = {
      'zarvo-recent-v2': JSON.stringify([e('/a/One.pdf', 'One'), e('/a/two.pdf'), { path: '', name: 'x' }]),
      'zarvo-pinned-recent-v1': JSON.stringify(['/a/One.pdf', '/b/Three.pdf', 5]),
    };
    if (files !== undefined) init['zarvo-files-v3'] = files;
    expect(readRecentFiles(new MemoryStore(init), false)).toEqual({
      pinned: [e('/a/One.pdf', 'One'), e('/b/Three.pdf')],
      recent: [e('/a/two.pdf')],
    });
  });

  it('a stored list counts as an object and gives empty lists', () => {
    const store = new MemoryStore({ 'zarvo-files-v3': '[]', 'zarvo-recent-v2': JSON.stringify([e('/x.pdf')]) });
    expect(readRecentFiles(store, false)).toEqual({ pinned: [], recent: [] });
  });

  it('normalises a stored record by the platform rule', () => {
    const record = { pinned: [e('C:\\A.pdf'), e('c:/a.pdf')], recent: [e('C:/a.PDF'), e('D:/b.pdf'), { path: 'x' }] };
    const store = new MemoryStore({ 'zarvo-files-v3': JSON.stringify(record) });
    expect(readRecentFiles(store, true)).toEqual({ pinned: [e('C:\\A.pdf')], recent: [e('D:/b.pdf')] });
    expect(readRecentFiles(store, false).pinned).toHaveLength(2);
  });

  it('keeps 100 recent files, newest first, and moves pins', () => {
    let files = { pinned: [], recent: [] } as ReturnType<typeof readRecentFiles>;
    for (let i = 0; i < 101; i++) files = touchRecent(files, e(`/f${i}.pdf`), false);
    expect(files.recent).toHaveLength(100);
    expect(files.recent[0].path).toBe('/f100.pdf');
    expect(files.recent.some((x) => x.path === '/f0.pdf')).toBe(false);
    files = togglePin(files, '/f50.pdf', false);
    expect(files.pinned.map((x) => x.path)).toEqual(['/f50.pdf']);
    expect(files.recent.some((x) => x.path === '/f50.pdf')).toBe(false);
    files = touchRecent(files, e('/f50.pdf', 'renamed'), false);
    expect(files.pinned[0].name).toBe('renamed');
    files = togglePin(files, '/f50.pdf', false);
    expect(files.pinned).toEqual([]);
    expect(files.recent[0].path).toBe('/f50.pdf');
  });

  it('searches names and paths ignoring case', () => {
    const list = [e('/Docs/Alpha.pdf'), e('/tmp/beta.pdf')];
    expect(searchFiles(list, '  DOCS ')).toEqual([list[0]]);
    expect(searchFiles(list, '')).toEqual(list);
  });

  it('reports a refused write with the history message', () => {
    const store = new MemoryStore();
    store.failWrites = true;
    expect(() => writeRecentFiles({ pinned: [], recent: [] }, store)).toThrow(
      'Unable to store file history. Please check available application storage.',
    );
  });
});
