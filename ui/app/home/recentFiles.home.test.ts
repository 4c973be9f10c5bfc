import { describe, expect, it } from 'vitest';
import { clearRecent, removeRecent, togglePin, touchRecent, type RecentFiles } from '../../foundation/recentFiles';

const e = (path: string, name = path.split('/').pop()!) => ({ path, name });

describe('pinned and recent files as the Home page changes them', () => {
  const start: RecentFiles = { pinned: [e('/p/one.pdf'), e('/p/two.pdf')], recent: [e('/r/a.pdf'), e('/r/b.pdf'), e('/r/c.pdf')] };

  it('pinning a recent file appends it to the pinned list and takes it out of recent', () => {
    const next = togglePin(start, '/r/b.pdf', false);
    expect(next.pinned.map((x) => x.path)).toEqual(['/p/one.pdf', '/p/two.pdf', '/r/b.pdf']);
    expect(next.recent.map((x) => x.path)).toEqual(['/r/a.pdf', '/r/c.pdf']);
  });

  it('opening a pinned file renames it in place without touching recent', () => {
    const next = touchRecent(start, e('/p/one.pdf', 'One (new).pdf'), false);
    expect(next.pinned[0]).toEqual(e('/p/one.pdf', 'One (new).pdf'));
    expect(next.recent).toEqual(start.recent);
  });

  it('removing and clearing change only the recent list', () => {
    expect(removeRecent(start, '/r/a.pdf', false)).toEqual({ pinned: start.pinned, recent: [e('/r/b.pdf'), e('/r/c.pdf')] });
    expect(clearRecent(start)).toEqual({ pinned: start.pinned, recent: [] });
  });
});
