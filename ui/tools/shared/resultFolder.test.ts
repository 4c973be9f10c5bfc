import { describe, expect, it } from 'vitest';
import { resultFolderOf } from './resultFolder';

describe('resultFolderOf', () => {
  it.each([
    ['C:\\Users\\me\\out\\merged.pdf', 'C:\\Users\\me\\out'],
    ['C:\\report.PDF', 'C:\\'],
    ['/home/me/out/table.xlsx', '/home/me/out'],
    ['/slides.pptx', '/'],
    ['/home/me/a/b.docx', '/home/me/a'],
    ['/home/me/report-split', '/home/me/report-split'],
    ['C:\\out\\Compressed PDFs', 'C:\\out\\Compressed PDFs'],
    ['/home/me/photo.png', '/home/me/photo.png'],
    ['merged.pdf', 'merged.pdf'],
  ])('%j shows %j', (path, folder) => {
    expect(resultFolderOf(path)).toBe(folder);
  });
});
