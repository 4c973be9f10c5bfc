// The languages of the page: their codes, the document's language attribute and the locale that
// writes numbers and dates for each.

export type Language = 'en' | 'th' | 'zh';

export function isLanguage(v: unknown): v is Language {
  return v === 'en' || v === 'th' || v === 'zh';
}

/** The value of the document's language attribute for a language. */
export function documentLanguage(language: Language): string {
  return language === 'zh' ? 'zh-CN' : language;
}

const LOCALES: Record<Language, string> = { th: 'th-TH', zh: 'zh-CN', en: 'en-GB' };

/** The locale that writes numbers, dates and times for the page language. */
export function localeOf(language: Language): string {
  return LOCALES[language] ?? LOCALES.en;
}
