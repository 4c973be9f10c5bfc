import { describe, expect, it } from 'vitest';
import { takePdfPaths } from './toolInputs';

describe('items made from paths', () => {
  it('keeps the order, passes over what make declines and lists non-PDFs and failures apart', async () => {
    const seen: string[][] = [];
    const result = await takePdfPaths<string>(['/a.pdf', '/notes.txt', '/b.pdf', '/a.pdf', '/bad.pdf', '/c.PDF'], async (path, added) => {
      seen.push([...added]);
      if (path === '/bad.pdf') throw new Error('unreadable');
      return added.includes(path) ? null : path;
    });
    expect(result).toEqual({ added: ['/a.pdf', '/b.pdf', '/c.PDF'], failed: ['/notes.txt', '/bad.pdf'] });
    expect(seen).toEqual([[], ['/a.pdf'], ['/a.pdf', '/b.pdf'], ['/a.pdf', '/b.pdf'], ['/a.pdf', '/b.pdf']]);
  });
});
