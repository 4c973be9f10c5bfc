// Output file names of the tool screens: characters that file systems refuse made safe, and names
// kept unique within one batch.

// Characters Windows forbids in file names, and the control characters U+0000 to U+001F.
const FORBIDDEN = /[<>:"/\\|?*\u0000-\u001f]/g;

/** The text with every forbidden character replaced by "_" (nothing else changes). */
export function replaceForbidden(text: string): string {
  return text.replace(FORBIDDEN, '_');
}

/** A name without a final ".pdf" in any case. */
export function withoutPdfExtension(name: string): string {
  return name.replace(/\.pdf$/i, '');
}

/**
 * The base of derived output names: the name without ".pdf", forbidden characters replaced, and
 * "document" when nothing is left. Trailing dots and blanks stay (a suffix follows them).
 */
export function outputBaseName(sourceName: string): string {
  const base = replaceForbidden(withoutPdfExtension(sourceName));
  return base === '' ? 'document' : base;
}

/**
 * A safe file name that is not yet in `usedNames` (lower-cased names), which the call extends:
 * forbidden characters become "_", trailing dots and blanks are cut, an empty name becomes
 * "output"; a taken name gets "-2", "-3", … before its extension.
 */
export function uniqueOutputName(name: string, usedNames: Set<string>): string {
  const safe = replaceForbidden(name).replace(/[. ]+$/, '') || 'output';
  const dot = safe.lastIndexOf('.');
  const stem = dot > 0 ? safe.slice(0, dot) : safe;
  const extension = dot > 0 ? safe.slice(dot) : '';
  let candidate = safe;
  for (let n = 2; usedNames.has(candidate.toLowerCase()); n++) candidate = `${stem}-${n}${extension}`;
  usedNames.add(candidate.toLowerCase());
  return candidate;
}
