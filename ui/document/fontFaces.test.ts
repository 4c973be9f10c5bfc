import { afterEach, describe, expect, it, vi } from 'vitest';
import { collectableFontFace, fontSpec, installCollectableFontFaces } from './fontFaces';

// Stands in for the engine's font face: a face from bytes is read as it is made (its status is set
// by the test), one from names or a URL stays unloaded; every request for the engine's promise is
// counted.
class EngineFace {
  static enginePromises = 0;
  family: string;
  status: FontFaceLoadStatus;
  style = 'italic';
  weight = '700';
  constructor(family: string, source: string | BufferSource) {
    this.family = family;
    this.status = typeof source === 'string' ? 'unloaded' : 'loaded';
  }
  get loaded(): Promise<FontFace> {
    EngineFace.enginePromises++;
    return Promise.resolve(this as unknown as FontFace);
  }
  load(): Promise<FontFace> {
    EngineFace.enginePromises++;
    return Promise.resolve(this as unknown as FontFace);
  }
}

// The page's font set: holds the faces added to it; loading a font value loads the faces it names
// (or, with `matches` off, none).
const fontSet = {
  faces: new Set<unknown>(),
  asked: [] as string[],
  matches: true,
  has(face: FontFace) {
    return this.faces.has(face);
  },
  async load(spec: string) {
    this.asked.push(spec);
    const named = [...this.faces].filter((f) => spec.includes(`"${(f as EngineFace).family}"`)) as EngineFace[];
    if (this.matches) for (const f of named) f.status = 'loaded';
    return named as unknown as FontFace[];
  },
};

const Face = collectableFontFace(EngineFace as unknown as typeof FontFace, () => fontSet);
const bytes = new Uint8Array([0, 1, 0, 0]);

afterEach(() => {
  EngineFace.enginePromises = 0;
  fontSet.faces.clear();
  fontSet.asked = [];
  fontSet.matches = true;
  vi.useRealTimers();
});

describe('font faces made from bytes', () => {
  it.each([
    ['loaded', (f: FontFace) => f.loaded],
    ['load()', (f: FontFace) => f.load()],
  ])('answer %s from their status, never through the engine', async (_what, ask) => {
    const face = new Face('g_d0_f1', bytes);
    await expect(ask(face)).resolves.toBe(face);
    expect(face).toBeInstanceOf(EngineFace);
    expect(EngineFace.enginePromises).toBe(0);
  });

  it('reject when the engine could not read the font', async () => {
    const face = new Face('g_d0_f2', bytes);
    (face as unknown as EngineFace).status = 'error';
    await expect(face.loaded).rejects.toMatchObject({ name: 'SyntaxError', message: expect.stringContaining('g_d0_f2') });
    expect(EngineFace.enginePromises).toBe(0);
  });

  it('wait while the engine is still reading the font', async () => {
    vi.useFakeTimers();
    const face = new Face('g_d0_f3', bytes);
    const engine = face as unknown as EngineFace;
    engine.status = 'loading';
    let done = false;
    void face.loaded.then(() => {
      done = true;
    });
    await vi.advanceTimersByTimeAsync(100);
    expect(done).toBe(false);
    engine.status = 'loaded';
    await vi.advanceTimersByTimeAsync(20);
    expect(done).toBe(true);
    expect(EngineFace.enginePromises).toBe(0);
  });
});

describe('font faces from local font names', () => {
  it('load through the font set they were added to, never through the engine', async () => {
    const face = new Face('g_d0_sf1', 'local("Helvetica"), local("Arial")');
    fontSet.faces.add(face);
    await expect(face.load()).resolves.toBe(face);
    expect(fontSet.asked).toEqual(['italic 700 16px "g_d0_sf1"']);
    await expect(face.loaded).resolves.toBe(face);
    expect(EngineFace.enginePromises).toBe(0);
  });

  it.each([
    ['outside the font set', false, true],
    ['that the font set did not load', true, false],
  ])('use the engine promise when %s', async (_what, inSet, matches) => {
    const face = new Face('g_d0_sf2', 'local("Helvetica")');
    if (inSet) fontSet.faces.add(face);
    fontSet.matches = matches;
    await expect(face.load()).resolves.toBe(face);
    expect(EngineFace.enginePromises).toBe(1);
  });

  it('wait on the engine promise for `loaded` until something loads them', async () => {
    const face = new Face('Remote', 'url(font.woff2)');
    await expect(face.loaded).resolves.toBe(face);
    expect(EngineFace.enginePromises).toBe(1);
  });
});

describe('fontSpec', () => {
  it('quotes the family as a CSS string', () => {
    expect(fontSpec({ family: 'A "quoted" \\ name', style: 'normal', weight: '400' })).toBe('normal 400 16px "A \\"quoted\\" \\\\ name"');
  });
});

describe('installCollectableFontFaces', () => {
  it('puts the class in place once, and leaves a scope without font faces alone', () => {
    const scope: { FontFace?: typeof FontFace } = { FontFace: EngineFace as unknown as typeof FontFace };
    installCollectableFontFaces(scope);
    const installed = scope.FontFace!;
    expect(installed).not.toBe(EngineFace);
    installCollectableFontFaces(scope);
    expect(scope.FontFace).toBe(installed);
    expect(new installed('g_d1_f1', bytes)).toBeInstanceOf(EngineFace);

    const empty: { FontFace?: typeof FontFace } = {};
    installCollectableFontFaces(empty);
    expect(empty.FontFace).toBeUndefined();
  });
});
