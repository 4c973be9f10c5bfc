import { describe, expect, it } from 'vitest';
import { documentLanguage, localeOf } from './language';

describe('languages of the page', () => {
  it('marks Chinese documents as zh-CN', () => {
    expect(documentLanguage('zh')).toBe('zh-CN');
    expect(documentLanguage('th')).toBe('th');
  });

  it.each([
    ['en', 'en-GB', '1,234.5'],
    ['th', 'th-TH', '1,234.5'],
    ['zh', 'zh-CN', '1,234.5'],
  ] as const)('writes numbers for %s in %s', (language, locale, text) => {
    expect(localeOf(language)).toBe(locale);
    expect((1234.5).toLocaleString(localeOf(language))).toBe(text);
  });
});
