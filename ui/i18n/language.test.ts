import { describe, expect, it } from 'vitest';
import { MemoryStore } from '../tests/unit/memoryStore';
import { documentLanguage, initialLanguage } from './LanguageProvider';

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

  it('marks Chinese documents as zh-CN', () => {
    expect(documentLanguage('zh')).toBe('zh-CN');
    expect(documentLanguage('th')).toBe('th');
  });
});
