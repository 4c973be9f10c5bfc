import { describe, expect, it } from 'vitest';
import { MemoryStore } from '../tests/unit/memoryStore';
import {
  initialLanguage,
  readEmailSignatures,
  readReaderDefaults,
  readSavedSignatures,
  readSession,
  readStoredValue,
  readThemePreference,
  readThumbnails,
  rememberLanguage,
  tryWriteStoredValue,
  writeSavedSignatures,
  writeStoredValue,
} from './storage';

const png = 'data:image/png;base64,AAAA';

describe('readStoredValue', () => {
  it.each([
    ['missing', undefined, 'dflt'],
    ['empty text', '', 'dflt'],
    ['not JSON', '{oops', 'dflt'],
    ['JSON text', '"x"', 'x'],
    ['JSON null', 'null', null],
    ['JSON list', '[1,2]', [1, 2]],
  ])('%s', (_, stored, expected) => {
    const store = new MemoryStore(stored === undefined ? {} : { k: stored });
    expect(readStoredValue('k', 'dflt', store)).toEqual(expected);
  });

  it('answers the default without a storage and writes JSON text', () => {
    expect(readStoredValue('k', 5, null)).toBe(5);
    const store = new MemoryStore();
    writeStoredValue('k', { a: [1] }, store);
    expect(store.getItem('k')).toBe('{"a":[1]}');
    store.failWrites = true;
    expect(tryWriteStoredValue('k', 1, store)).toBe(false);
    expect(() => writeStoredValue('k', 1, store)).toThrow();
  });
});

describe('preference keys', () => {
  it.each([
    [undefined, 'system'],
    ['', 'system'],
    ['nope', 'system'],
    ['"dark"', 'dark'],
    ['"light"', 'light'],
    ['"system"', 'system'],
    ['"purple"', 'light'],
    ['3', 'light'],
  ])('zarvo-theme %s reads as %s', (stored, expected) => {
    const store = new MemoryStore(stored === undefined ? {} : { 'zarvo-theme': stored });
    expect(readThemePreference(store)).toBe(expected);
  });

  it.each([
    [undefined, true],
    ['false', false],
    ['true', true],
    ['"false"', true],
    ['{', true],
  ])('zarvo-thumbnails %s reads as %s', (stored, expected) => {
    const store = new MemoryStore(stored === undefined ? {} : { 'zarvo-thumbnails': stored });
    expect(readThumbnails(store)).toBe(expected);
  });

  it.each([
    [undefined, { mode: 'width', layout: 'continuous' }],
    ['{"mode":"page","layout":"single"}', { mode: 'page', layout: 'single' }],
    ['{"mode":"manual"}', { mode: 'manual', layout: 'continuous' }],
    ['{"mode":"zoomy","layout":"double"}', { mode: 'width', layout: 'continuous' }],
    ['[]', { mode: 'width', layout: 'continuous' }],
  ])('zarvo-reader-defaults-v1 %s', (stored, expected) => {
    const store = new MemoryStore(stored === undefined ? {} : { 'zarvo-reader-defaults-v1': stored });
    expect(readReaderDefaults(store)).toEqual(expected);
  });

  it('zarvo-session-v1 keeps entries with a path and drops unusable fields', () => {
    const store = new MemoryStore({
      'zarvo-session-v1': JSON.stringify([
        { path: '/a.pdf', page: 3, zoom: 100, mode: 'page', rotation: 90, layout: 'single' },
        { path: '', page: 1 },
        { page: 2 },
        'x',
        { path: '/b.pdf', page: 'x', zoom: 0.001, mode: 'big', rotation: 45, layout: 'x' },
      ]),
    });
    expect(readSession(store)).toEqual([
      { path: '/a.pdf', page: 3, zoom: 64, mode: 'page', rotation: 90, layout: 'single' },
      { path: '/b.pdf', zoom: 0.0833 },
    ]);
    expect(readSession(new MemoryStore({ 'zarvo-session-v1': '{"path":"/a.pdf"}' }))).toEqual([]);
  });
});

describe('signatures', () => {
  it('keeps complete saved signatures, at most 20', () => {
    const good = (i: number) => ({ id: `s${i}`, name: 'n', data: png, width: 10, height: 5 });
    const list = [
      { ...good(0), data: 'data:image/jpeg;base64,AA' },
      { ...good(1), width: 0 },
      { ...good(2), id: 3 },
      ...Array.from({ length: 25 }, (_, i) => good(i + 10)),
    ];
    const read = readSavedSignatures(new MemoryStore({ 'zarvo-signatures-v1': JSON.stringify(list) }));
    expect(read).toHaveLength(20);
    expect(read[0].id).toBe('s10');
    expect(readSavedSignatures(new MemoryStore({ 'zarvo-signatures-v1': '{"a":1}' }))).toEqual([]);
    expect(() => writeSavedSignatures(Array.from({ length: 21 }, (_, i) => good(i)), new MemoryStore())).toThrow(
      'You can save up to 20 signatures.',
    );
  });

  it.each([
    ['neither key', {}, []],
    ['legacy plain text', { 'zarvo-email-signature': 'Best,\nAnn' }, [{ id: 'legacy', name: 'Signature', text: 'Best,\nAnn' }]],
    ['list wins over legacy', { 'zarvo-email-signatures': '[{"id":"a","name":"A","text":"t"}]', 'zarvo-email-signature': 'x' }, [{ id: 'a', name: 'A', text: 't' }]],
    ['not a list', { 'zarvo-email-signatures': '{"id":"a"}', 'zarvo-email-signature': 'x' }, []],
    ['unreadable', { 'zarvo-email-signatures': 'oops' }, []],
  ])('e-mail signatures: %s', (_, init, expected) => {
    expect(readEmailSignatures(new MemoryStore(init as Record<string, string>))).toEqual(expected);
  });
});

describe('initial language', () => {
  it.each([
    ['?lang=th', '"zh"', 'th'],
    ['?lang=zh', '"th"', 'zh'],
    ['?lang=en', '"th"', 'en'],
    ['?lang=fr', '"th"', 'th'],
    ['?print-preview&theme=dark&lang=zh', undefined, 'zh'],
    ['', '"fr"', 'en'],
    ['', 'th', 'en'],
    ['', undefined, 'en'],
    ['', '""', 'en'],
    ['', '"zh"', 'zh'],
  ])('address %j with stored %s gives %s', (search, stored, expected) => {
    const store = new MemoryStore(stored === undefined ? {} : { 'zarvo-language': stored });
    expect(initialLanguage(search, store)).toBe(expected);
  });

  it('keeps a chosen language for the next start', () => {
    const store = new MemoryStore({});
    rememberLanguage('th', store);
    expect(initialLanguage('', store)).toBe('th');
  });
});
