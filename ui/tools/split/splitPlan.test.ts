import { describe, expect, it } from 'vitest';
import { PDFDocument } from 'pdf-lib';
import { blankPdf } from '../../tests/unit/pdfFixtures';
import { CHOOSE_A_PAGE, INVALID_RANGES, OUTSIDE_DOCUMENT } from '../shared/pageRanges';
import { buildSplitPdfs } from './buildSplitPdfs';
import { ADD_A_RANGE, fittedRanges, fittedSelection, outputsByPage, planSplitOutputs, toggleSelectedPage } from './splitPlan';

// Whole documents are written and read here: room for a loaded machine (not a speed target).
const PDF_WORK_TIMEOUT = 30_000;

describe('planSplitOutputs', () => {
  it.each([
    ['selected', '3,1,3', [], 5, 'report.PDF', [{ pages: [3, 1, 3], name: 'report-selected.pdf' }]],
    ['every', '', [], 3, 'a:b.pdf', [1, 2, 3].map((p) => ({ pages: [p], name: `a_b-page-${p}.pdf` }))],
    ['every', '', [], 1, '.pdf', [{ pages: [1], name: 'document-page-1.pdf' }]],
    [
      'ranges',
      '',
      ['1-2', '4, 2-3'],
      4,
      'x',
      [
        { pages: [1, 2], name: 'x-part-1.pdf' },
        { pages: [4, 2, 3], name: 'x-part-2.pdf' },
      ],
    ],
  ] as const)('%s %j %j of %i pages named %j', (mode, selection, ranges, count, name, plan) => {
    expect(planSplitOutputs(mode, selection, ranges, count, name)).toEqual(plan);
  });

  it.each([
    ['ranges', '', ['1-2', ' '], CHOOSE_A_PAGE],
    ['ranges', '', [], ADD_A_RANGE],
    ['ranges', '', ['1-'], INVALID_RANGES],
    ['selected', '', [], CHOOSE_A_PAGE],
    ['selected', '0', [], OUTSIDE_DOCUMENT],
  ] as const)('%s %j %j fails with %j', (mode, selection, ranges, message) => {
    expect(() => planSplitOutputs(mode, selection, ranges, 4, 'doc.pdf')).toThrow(message);
  });

  it('a click removes every occurrence of a selected page, appends another, and replaces a selection that does not parse', () => {
    expect(toggleSelectedPage('3,1,3', 3, 4)).toBe('1');
    expect(toggleSelectedPage('3,1', 2, 4)).toBe('3,1,2');
    expect(toggleSelectedPage('1-2', 1, 4)).toBe('2');
    expect(toggleSelectedPage('x', 4, 4)).toBe('4');
    expect(toggleSelectedPage('', 4, 4)).toBe('4');
  });

  it('lists for each page the outputs that contain it', () => {
    const plan = planSplitOutputs('ranges', '', ['1-2', '2,2', '3'], 3, 'd');
    expect([...outputsByPage(plan).entries()]).toEqual([
      [1, [1]],
      [2, [1, 2]],
      [3, [3]],
    ]);
  });
});

describe('settings kept for the same source', () => {
  it.each([
    ['every page of six, after a page was deleted', '1,2,3,4,5,6', 6, 5, '1,2,3,4,5'],
    ['a range that reaches past the new end', '2-6', 6, 4, '1,2,3,4'],
    ['pages that all still exist', '3,1,3', 6, 5, '3,1,3'],
    ['the same page count', '1,2,3,4,5,6', 6, 6, '1,2,3,4,5,6'],
    ['more pages than before', '1-6', 6, 7, '1-6'],
    ['an empty selection', '', 6, 5, ''],
    ['a text that did not parse before either', '1,,9', 6, 5, '1,,9'],
    ['a text that was outside the document before too', '0', 6, 5, '0'],
  ])('selection: %s', (_case, text, before, after, kept) => {
    expect(fittedSelection(text, before, after)).toBe(kept);
    // A selection that was reset plans the whole document.
    if (kept !== text) expect(planSplitOutputs('selected', kept, [], after, 'd.pdf')[0].pages).toEqual(Array.from({ length: after }, (_, i) => i + 1));
  });

  it.each([
    ['one range of the whole document of six, after a delete', ['1-6'], 6, 5, ['1-5']],
    ['one range among several naming a lost page', ['1-2', '5-6', '3'], 6, 5, ['1-5']],
    ['ranges that still fit', ['1-2', '4-5', ''], 6, 5, ['1-2', '4-5', '']],
    ['no ranges', [], 6, 5, []],
  ])('ranges: %s', (_case, ranges, before, after, kept) => {
    expect(fittedRanges(ranges, before, after)).toEqual(kept);
  });
});

describe('buildSplitPdfs', { timeout: PDF_WORK_TIMEOUT }, () => {
  it('makes one file per entry with its pages in order, turned by the view rotation', async () => {
    const source = await PDFDocument.create();
    [100, 200, 300].forEach((w) => source.addPage([w, 50]));
    const outputs = await buildSplitPdfs(await source.save(), 270, [
      { pages: [3, 1, 3], name: 'a.pdf' },
      { pages: [2], name: 'b.pdf' },
    ]);
    expect(outputs.map((o) => o.name)).toEqual(['a.pdf', 'b.pdf']);
    const first = await PDFDocument.load(outputs[0].bytes, { updateMetadata: false });
    expect(first.getPages().map((p) => [p.getWidth(), p.getRotation().angle])).toEqual([
      [300, 270],
      [100, 270],
      [300, 270],
    ]);
    expect(first.getProducer()).toBe('Zarvo PDF');
    expect((await PDFDocument.load(outputs[1].bytes)).getPageCount()).toBe(1);
  });

  it('stops between files when cancelled', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(buildSplitPdfs(await blankPdf(2), 0, [{ pages: [1], name: 'a.pdf' }], controller.signal)).rejects.toMatchObject({ name: 'AbortError' });
  });
});
