import { describe, expect, it } from 'vitest';
import { outputBaseName, uniqueOutputName } from './outputNames';

describe('uniqueOutputName', () => {
  it('numbers repeats before the extension, ignoring case, and remembers every name it gives', () => {
    const used = new Set<string>();
    expect(uniqueOutputName('report.docx', used)).toBe('report.docx');
    expect(uniqueOutputName('report.docx', used)).toBe('report-2.docx');
    expect(uniqueOutputName('REPORT.docx', used)).toBe('REPORT-3.docx');
    expect(uniqueOutputName('report-2.docx', used)).toBe('report-2-2.docx');
    expect([...used]).toEqual(['report.docx', 'report-2.docx', 'report-3.docx', 'report-2-2.docx']);
  });

  it.each([
    ['a<b>c:d"e/f\\g|h?i*j.pdf', 'a_b_c_d_e_f_g_h_i_j.pdf'],
    ['tab\there\u0001.png', 'tab_here_.png'],
    ['name. . ', 'name'],
    ['...', 'output'],
    ['', 'output'],
    ['.hidden', '.hidden'],
    ['archive.tar.gz', 'archive.tar.gz'],
  ])('%j becomes %j', (name, safe) => {
    expect(uniqueOutputName(name, new Set())).toBe(safe);
  });

  it('numbers a name whose only dot comes first after the whole name', () => {
    const used = new Set(['.hidden']);
    expect(uniqueOutputName('.hidden', used)).toBe('.hidden-2');
  });
});

describe('outputBaseName', () => {
  it.each([
    ['a:b.PDF', 'a_b'],
    ['.pdf', 'document'],
    ['', 'document'],
    ['report.pdf.pdf', 'report.pdf'],
    ['notes. .pdf', 'notes. '],
    ['x\u001fy.pdf', 'x_y'],
  ])('%j gives the base %j', (name, base) => {
    expect(outputBaseName(name)).toBe(base);
  });
});
