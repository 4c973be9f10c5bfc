// The pages a ribbon rotation applies to: the current page, all pages, or a typed range.

export type PageScope = 'current' | 'range' | 'all';

export const SCOPE_EMPTY = 'Enter page numbers, for example 1-3,5.';
export const SCOPE_INVALID = 'Invalid page range. Use 1-3,5.';
export const scopeOutOfRange = (count: number) => `Page numbers must be between 1 and ${count}.`;

/** The chosen page numbers (1-based, ascending, unique); throws the message the user sees. */
export function parsePageScope(scope: PageScope, text: string, current: number, count: number): number[] {
  if (scope === 'current') return [Math.max(1, Math.min(count, Math.trunc(current) || 1))];
  if (scope === 'all') return Array.from({ length: count }, (_, i) => i + 1);
  if (text.trim() === '') throw new Error(SCOPE_EMPTY);
  const pages = new Set<number>();
  for (const raw of text.split(',')) {
    const m = /^(\d+)(?:\s*-\s*(\d+))?$/.exec(raw.trim());
    if (!m) throw new Error(SCOPE_INVALID);
    const first = Number(m[1]);
    const last = m[2] === undefined ? first : Number(m[2]);
    if (first < 1 || last > count || last < first) throw new Error(scopeOutOfRange(count));
    for (let p = first; p <= last; p++) pages.add(p);
  }
  return Array.from(pages).sort((a, b) => a - b);
}
