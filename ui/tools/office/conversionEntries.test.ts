import { describe, expect, it, vi } from 'vitest';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { applyPageRange, cardErrorText, collectEntries, failureText, runConversions, type Candidate, type ConversionEntry, type RunHooks } from './conversionEntries';
import { acceptsName, pdfNameFor } from './converterKinds';
import { rangeTextValid } from './rangeText';

async function pdfWithPages(labels: string[]): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const label of labels) doc.addPage([200 + labels.indexOf(label), 300]).drawText(label, { x: 10, y: 10, font });
  return doc.save();
}

/** The widths of the pages: each fixture page has its own width, so they name the source pages. */
async function pageWidths(bytes: Uint8Array): Promise<number[]> {
  const doc = await PDFDocument.load(bytes);
  return doc.getPages().map((p) => p.getWidth());
}

const bytesOf = (text: string) => new TextEncoder().encode(text);

function candidate(name: string, path?: string, content: Uint8Array | Error | string = bytesOf('x')): Candidate {
  return {
    name,
    path,
    read: async () => {
      if (content instanceof Uint8Array) return content;
      throw content;
    },
  };
}

describe('adding files', () => {
  let n = 0;
  const id = () => `id${++n}`;

  it('keeps accepted files in order and reports the others by name, without stopping', async () => {
    const handled: number[] = [];
    const out = await collectEntries(
      'word',
      [
        candidate('a.DOCX', '/f/a.DOCX'),
        candidate('b.pdf', '/f/b.pdf'),
        candidate('c.odt', '/f/c.odt', new Uint8Array(0)),
        candidate('d.doc', '/f/d.doc', 'Unable to read file: No such file or directory (os error 2)'),
        candidate('e.doc'),
      ],
      [],
      id,
      (i) => handled.push(i),
    );
    expect(out.entries.map((e) => [e.name, e.path, e.state])).toEqual([
      ['a.DOCX', '/f/a.DOCX', 'waiting'],
      ['e.doc', undefined, 'waiting'],
    ]);
    expect(out.failures).toEqual([
      { name: 'b.pdf', text: 'Error: Unsupported Office file' },
      { name: 'c.odt', text: 'Error: Empty Office file' },
      { name: 'd.doc', text: 'Unable to read file: No such file or directory (os error 2)' },
    ]);
    expect(handled).toEqual([0, 1, 2, 3, 4]);
  });

  it.each([
    // Other files on Linux: every differing case is kept.
    ['Linux x86_64', ['/w/A.html', '/w/a.HTML', '/w/B.htm', '/w/c.htm'], 4],
    // One file on Windows: case and separators are ignored.
    ['Win32', ['/w/A.html'], 1],
  ])('on %s skips a path already listed or earlier in the batch by the platform rule, reading it not at all', async (platform, kept, readCount) => {
    vi.stubGlobal('navigator', { platform });
    try {
      let reads = 0;
      const counted = (name: string, path: string): Candidate => ({ name, path, read: async () => (reads++, bytesOf('<p>')) });
      const candidates = [counted('A.html', '/w/A.html'), counted('a.html', '/w/a.HTML'), counted('b.htm', '/w/B.htm'), counted('c.htm', '/w/c.htm')];
      const out = await collectEntries('html', candidates, ['/W/b.HTM', '\\w\\c.htm'], id);
      expect(out.entries.map((e) => e.path)).toEqual(kept);
      expect(out.failures).toEqual([]);
      expect(reads).toBe(readCount);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each([
    ['html', 'page.txt', 'Error: Choose HTML files.'],
    ['excel', 'sheet.docx', 'Error: Unsupported Office file'],
    ['powerpoint', 'deck.xls', 'Error: Unsupported Office file'],
  ] as const)('%s refuses %s', async (kind, name, text) => {
    const out = await collectEntries(kind, [candidate(name, `/x/${name}`)], [], id);
    expect(out).toEqual({ entries: [], failures: [{ name, text }] });
  });
});

// pdf-lib's first load and font embedding are slow on a busy machine: room beyond the default 5 s.
const PDF_WORK = { timeout: 30000 };

describe('names and ranges', PDF_WORK, () => {
  it.each([
    ['word', 'a.DOC', true],
    ['word', 'a.docx.bak', false],
    ['excel', 'b.ODS', true],
    ['powerpoint', 'c.pptx', true],
    ['html', 'd.HTM', true],
    ['html', 'dhtml', false],
  ] as const)('%s accepts %s: %s', (kind, name, yes) => expect(acceptsName(kind, name)).toBe(yes));

  it.each([
    ['report.docx', 'report.pdf'],
    ['a.b.xlsx', 'a.b.pdf'],
    ['.htm', '.htm.pdf'],
    ['noext', 'noext.pdf'],
  ])('%s is saved as %s', (name, out) => expect(pdfNameFor(name)).toBe(out));

  it.each([
    ['1-3,5', true],
    [' 2 - 4 ', true],
    ['', false],
    ['   ', false],
    ['1,,2', false],
    ['3-', false],
    ['a', false],
  ])('range text %j valid: %s', (text, valid) => expect(rangeTextValid(text)).toBe(valid));

  it('copies the range in order with repeats, and fails outside the document', async () => {
    const pdf = await pdfWithPages(['p1', 'p2', 'p3']);
    expect(await pageWidths(await applyPageRange(pdf, '3,1-2,3'))).toEqual([202, 200, 201, 202]);
    await expect(applyPageRange(pdf, '1-4')).rejects.toThrow('Page range is outside the document.');
  });

  it('failure texts: the page own errors carry "Error: ", which a card drops', () => {
    expect(failureText(new Error('Page range is outside the document.'))).toBe('Error: Page range is outside the document.');
    expect(failureText('No PDF was produced. The document may be damaged or password-protected.')).toBe('No PDF was produced. The document may be damaged or password-protected.');
    expect(cardErrorText('Error: Empty Office file')).toBe('Empty Office file');
    expect(cardErrorText('Conversion job already exists')).toBe('Conversion job already exists');
  });
});

describe('converting', PDF_WORK, () => {
  function entries(...names: string[]): ConversionEntry[] {
    return names.map((name, i) => ({ id: `e${i}`, name, bytes: bytesOf(name), state: 'waiting' }));
  }

  /** Hooks that record every change; `convert` decides each answer. */
  function hooks(convert: RunHooks['convert'], cancel = () => false) {
    const state = new Map<string, Partial<ConversionEntry>>();
    const jobs: Array<string | null> = [];
    const statuses: string[] = [];
    let next = 0;
    const h: RunHooks = {
      convert,
      newJobId: () => `job${++next}`,
      cancelRequested: cancel,
      setJob: (id) => jobs.push(id),
      setStatus: (text, detail) => statuses.push(text + (detail ?? '')),
      update: (id, change) => state.set(id, { ...state.get(id), ...change }),
    };
    return { h, state, jobs, statuses, states: () => [...state.entries()].map(([id, s]) => `${id}:${s.state}`) };
  }

  it('converts each entry under a new job, names outputs uniquely, and goes on after a failure', async () => {
    const pdf = await pdfWithPages(['one']);
    const r = hooks(async (entry) => {
      if (entry.name === 'bad.docx') throw 'No PDF was produced. The document may be damaged or password-protected.';
      return pdf;
    });
    const out = await runConversions(entries('a.docx', 'bad.docx', 'a.doc', 'A.odt'), null, r.h);
    expect(out.outputs.map((o) => o.name)).toEqual(['a.pdf', 'a-2.pdf', 'A-3.pdf']);
    expect(out.failed).toEqual(['bad.docx']);
    expect(out.cancelled).toBe(false);
    expect(r.states()).toEqual(['e0:done', 'e1:error', 'e2:done', 'e3:done']);
    expect(r.state.get('e1')?.error).toBe('No PDF was produced. The document may be damaged or password-protected.');
    expect(r.jobs).toEqual(['job1', null, 'job2', null, 'job3', null, 'job4', null]);
    expect(r.statuses).toEqual(['Converting… 1 / 4', 'Converting… 2 / 4', 'Converting… 3 / 4', 'Converting… 4 / 4']);
  });

  it('a range failing one entry marks only that entry; the others keep the range', async () => {
    const two = await pdfWithPages(['a', 'b']);
    const five = await pdfWithPages(['1', '2', '3', '4', '5']);
    const r = hooks(async (entry) => (entry.name === 'short.docx' ? two : five));
    const out = await runConversions(entries('long.docx', 'short.docx'), '1-3,5', r.h);
    expect(out.failed).toEqual(['short.docx']);
    expect(r.state.get('e1')?.error).toBe('Error: Page range is outside the document.');
    expect(out.outputs.map((o) => o.name)).toEqual(['long.pdf']);
    expect(await pageWidths(out.outputs[0].bytes)).toEqual([200, 201, 202, 204]);
  });

  it('an answer that is not a PDF fails its entry', async () => {
    const r = hooks(async () => bytesOf('not a pdf'));
    const out = await runConversions(entries('x.docx'), null, r.h);
    expect(out.failed).toEqual(['x.docx']);
    expect(r.state.get('e0')?.error).toMatch(/^Error: /);
  });

  it('a cancel during the second of three leaves the first done and the rest waiting', async () => {
    const pdf = await pdfWithPages(['p']);
    let cancelled = false;
    const r = hooks(
      async (entry) => {
        if (entry.name === 'b.docx') {
          cancelled = true;
          throw 'Conversion cancelled';
        }
        return pdf;
      },
      () => cancelled,
    );
    const out = await runConversions(entries('a.docx', 'b.docx', 'c.docx'), null, r.h);
    expect(out.cancelled).toBe(true);
    expect(out.failed).toEqual([]);
    expect(r.states()).toEqual(['e0:done', 'e1:waiting']);
    expect(r.jobs[r.jobs.length - 1]).toBeNull();
  });

  it('an answer arriving after a cancel is dropped', async () => {
    const pdf = await pdfWithPages(['p']);
    let cancelled = false;
    const r = hooks(
      async () => {
        cancelled = true;
        return pdf;
      },
      () => cancelled,
    );
    const out = await runConversions(entries('a.docx', 'b.docx'), null, r.h);
    expect(out).toEqual({ outputs: [], failed: [], cancelled: true });
    expect(r.states()).toEqual(['e0:waiting']);
  });
});
