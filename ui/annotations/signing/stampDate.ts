// The text of a date stamp: a date in one of five formats, in the Buddhist or the Common Era, with
// month names in the interface language (always of the Gregorian calendar).

import type { Language } from '../../foundation/storage';

export const STAMP_FORMATS = ['dd/MM/yyyy', 'dd-MM-yyyy', 'yyyy-MM-dd', 'dd MMM yyyy', 'dd MMMM yyyy'] as const;
export type StampFormat = (typeof STAMP_FORMATS)[number];
export type YearSystem = 'buddhist' | 'gregory';

export const INVALID_DATE = 'Choose a valid date.';
/** 26 October 2026, the sample every format option shows. */
export const SAMPLE_DATE = '2026-10-26';

const LOCALES: Record<Language, string> = { th: 'th-TH', zh: 'zh-CN', en: 'en-GB' };

function monthName(date: Date, language: Language, width: 'short' | 'long'): string {
  return new Intl.DateTimeFormat(LOCALES[language] ?? 'en-GB', { month: width, calendar: 'gregory' }).format(date);
}

/** Today's local date as "yyyy-mm-dd". */
export function todayText(now: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}

/** The stamp text of a "yyyy-mm-dd" date; an impossible date fails with "Choose a valid date.". */
export function formatStampDate(value: string, format: StampFormat, years: YearSystem, language: Language): string {
  const [year, month, day] = value.split('-').map((part) => Number(part));
  const date = new Date(year, month - 1, day, 12, 0, 0);
  if (!year || !Number.isFinite(year) || !Number.isFinite(month) || !Number.isFinite(day) || date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) {
    throw new Error(INVALID_DATE);
  }
  // Years below 100 would be taken as 19xx by the Date constructor; the check above refuses them.
  const yearText = String(years === 'buddhist' ? year + 543 : year);
  const mm = String(month).padStart(2, '0');
  const dd = String(day).padStart(2, '0');
  switch (format) {
    case 'dd/MM/yyyy':
      return `${dd}/${mm}/${yearText}`;
    case 'dd-MM-yyyy':
      return `${dd}-${mm}-${yearText}`;
    case 'yyyy-MM-dd':
      return `${yearText}-${mm}-${dd}`;
    case 'dd MMM yyyy':
      return `${dd} ${monthName(date, language, 'short')} ${yearText}`;
    case 'dd MMMM yyyy':
      return `${dd} ${monthName(date, language, 'long')} ${yearText}`;
  }
}
