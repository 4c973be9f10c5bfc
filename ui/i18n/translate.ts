// Translation of the page's English texts into Thai and Simplified Chinese when they are shown.

import { translationRows } from './translationTable';
import type { Language } from './language';

export type { Language };

/** English key -> [Thai, Chinese]. Rows are tried in this order by the pattern and prefix rules. */
export const translationTable: ReadonlyMap<string, readonly [string, string]> = new Map(
  translationRows.map(([key, th, zh]) => [key, [th, zh] as const]),
);

/** Texts a screen may show as a raw tool id, with the English text shown for each. */
export const toolAliases: Readonly<Record<string, string>> = {
  hand: 'Hand',
  select: 'Select Text',
  text: 'Add Text',
  highlight: 'Highlight',
  note: 'Note',
  shape: 'Shapes',
  blur: 'Blur',
  merge: 'Merge',
  split: 'Split',
  extract: 'Extract',
  reorder: 'Reorder',
  compress: 'Compress PDF',
  delete: 'Delete',
  sign: 'Sign',
};

interface PatternRow {
  matcher: RegExp;
  names: string[];
  value: readonly [string, string];
}

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Keys holding "{0}", in table order; each placeholder matches a shortest non-empty run of
// characters other than line breaks, and the literal parts must match exactly.
const patternRows: PatternRow[] = [];
// Keys ending with ": ", and sentences ending with ". " that a reason follows, in table order.
const prefixRows: Array<[string, readonly [string, string]]> = [];

for (const [key, value] of translationTable) {
  if (key.includes('{0}')) {
    const names: string[] = [];
    let source = '';
    let last = 0;
    const re = /\{(\d+)\}/g;
    let m: RegExpExecArray | null;
    while ((m = re.exec(key))) {
      source += escapeRegExp(key.slice(last, m.index));
      const name = m[1];
      if (names.includes(name)) source += `\\k<p${name}>`;
      else {
        names.push(name);
        source += `(?<p${name}>[^\\r\\n]+?)`;
      }
      last = m.index + m[0].length;
    }
    source += escapeRegExp(key.slice(last));
    patternRows.push({ matcher: new RegExp(`^${source}$`), names, value });
  }
  if (key.endsWith(': ') || key.endsWith('. ')) prefixRows.push([key, value]);
}

/**
 * The readers' sentence that other texts quote (after a prefix, or in place of a placeholder): it is
 * translated there too, also without its final full stop as a sentence that goes on quotes it. Only
 * it is looked up inside other texts, so that a file name that happens to be a text of the table is
 * never translated.
 */
const QUOTED_SENTENCE = 'This PDF is damaged and could not be read.';

function withoutStop(text: string): string {
  return text.replace(/[.。]$/, '');
}

/** A quoted part of a text in the column's language when it is the quoted sentence. */
function translateQuoted(part: string, col: 0 | 1): string {
  const value = translationTable.get(QUOTED_SENTENCE);
  if (!value) return part;
  if (part === QUOTED_SENTENCE) return value[col];
  if (part === withoutStop(QUOTED_SENTENCE)) return withoutStop(value[col]);
  return part;
}

const FIXED = {
  pin: ['ปักหมุด ', '固定 '],
  unpin: ['เลิกปักหมุด ', '取消固定 '],
  remove: ['ลบออกจากไฟล์ล่าสุด: ', '从最近文件中移除：'],
  goTo: ['ไปที่ ', '转到 '],
} as const;

function splitWhitespace(text: string): [string, string, string] {
  const m = /^(\s*)([\s\S]*?)(\s*)$/.exec(text)!;
  return [m[1], m[2], m[3]];
}

/**
 * The text to show for an English text in a language. Surrounding white space of the text is kept
 * in every rule, so that texts written next to each other keep their spacing.
 */
export function translate(text: string, language: Language | string): string {
  if (typeof text !== 'string' || text === '') return text;
  const [lead, k, trail] = splitWhitespace(text);
  if (k === '') return text;
  const alias = Object.prototype.hasOwnProperty.call(toolAliases, k) ? toolAliases[k] : undefined;
  const n = alias ?? k;
  if (language === 'en') return alias === undefined ? text : lead + alias + trail;
  const col: 0 | 1 = language === 'th' ? 0 : 1;

  const exact = translationTable.get(n);
  if (exact) return lead + exact[col] + trail;

  for (const row of patternRows) {
    const m = row.matcher.exec(k);
    if (!m) continue;
    const groups = m.groups ?? {};
    const filled = row.value[col].replace(/\{(\d+)\}/g, (_, name: string) => translateQuoted(groups[`p${name}`] ?? '', col));
    return lead + filled + trail;
  }

  for (const [key, value] of prefixRows) {
    if (k.startsWith(key)) return lead + value[col] + translateQuoted(k.slice(key.length), col) + trail;
  }

  const colon = k.indexOf(': ');
  if (colon >= 1) {
    const label = k.slice(0, colon);
    if (translationTable.has(label)) {
      return lead + translate(label, language) + ': ' + translate(k.slice(colon + 2), language) + trail;
    }
  }

  if (k.startsWith('Unpin ')) return lead + FIXED.unpin[col] + k.slice(6) + trail;
  if (k.startsWith('Pin ')) return lead + FIXED.pin[col] + k.slice(4) + trail;
  const remove = /^Remove ([\s\S]+) from recent files$/.exec(k);
  if (remove) return lead + FIXED.remove[col] + remove[1] + trail;
  if (k.startsWith('Go to ')) {
    const parts = k.slice(6).split(' · ').map((p) => translate(p, language));
    return lead + FIXED.goTo[col] + parts.join(' · ') + trail;
  }
  return text;
}
