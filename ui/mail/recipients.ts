// Recipient texts of the composer: the query of the suggestion list, picking a suggestion, CC
// chips, and the address lists of the draft.

import type { RecipientSuggestion } from './mailTypes';

const SEPARATORS = /[,;]/;

/** The part of a recipient text after its last "," or ";". */
function lastPart(text: string): { head: string; tail: string; separated: boolean } {
  let at = -1;
  for (let i = text.length - 1; i >= 0; i--) {
    if (text[i] === ',' || text[i] === ';') {
      at = i;
      break;
    }
  }
  return { head: text.slice(0, at + 1), tail: text.slice(at + 1), separated: at >= 0 };
}

/** What the suggestions are filtered by: the last part, trimmed, composed and lower-cased. */
export function recipientQuery(text: string): string {
  return lastPart(text).tail.trim().normalize('NFC').toLowerCase();
}

/** The address a suggestion puts into a field: the stored address without the blanks around it. */
export function suggestionAddress(entry: RecipientSuggestion): string {
  return entry.email.trim();
}

/**
 * The suggestions matching the query by address or name, leaving out addresses already chipped and
 * entries without an address.
 */
export function matchingSuggestions(list: readonly RecipientSuggestion[], query: string, chips: readonly string[] = []): RecipientSuggestion[] {
  const chipped = new Set(chips.map((c) => c.toLowerCase()));
  return list.filter((s) => {
    const address = suggestionAddress(s).toLowerCase();
    if (address === '' || chipped.has(address)) return false;
    if (query === '') return true;
    return address.includes(query) || (s.name !== null && s.name.normalize('NFC').toLowerCase().includes(query));
  });
}

/** The To text after picking an address: the text up to the last separator, a blank, the address. */
export function pickIntoText(text: string, address: string): string {
  const { head, separated } = lastPart(text);
  return head + (separated ? ' ' : '') + address;
}

/** True when the whole text is one address: a local part, an at sign and a domain, neither empty nor holding a blank, "@", "," or ";". */
export function isSingleAddress(text: string): boolean {
  return /^[^\s@,;]+@[^\s@,;]+$/.test(text.trim());
}

/** The addresses of a recipient text: split at "," and ";", trimmed, empty parts dropped. */
export function splitAddresses(text: string): string[] {
  return text
    .split(SEPARATORS)
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

/**
 * Addresses one per address ignoring case, each at the place of its first occurrence with its last
 * spelling.
 */
export function uniqueAddresses(addresses: readonly string[]): string[] {
  const order: string[] = [];
  const spelling = new Map<string, string>();
  for (const address of addresses) {
    const key = address.toLowerCase();
    if (!spelling.has(key)) order.push(key);
    spelling.set(key, address);
  }
  return order.map((key) => spelling.get(key)!);
}

/** The CC list of a draft: the chips, then the addresses of the CC text, one per address. */
export function ccList(chips: readonly string[], ccText: string): string[] {
  return uniqueAddresses([...chips, ...splitAddresses(ccText)]);
}

/** The highlighted suggestion after Arrow Down (stops at the last) or Arrow Up (wraps from the first, or none, to the last). */
export function moveHighlight(current: number, count: number, key: 'ArrowDown' | 'ArrowUp'): number {
  if (count === 0) return -1;
  if (key === 'ArrowDown') return Math.min(current + 1, count - 1);
  return current <= 0 ? count - 1 : current - 1;
}
