// The system font list offered by the editor.

/** Non-blank names, each once, in the user's collation order. */
export function prepareFontList(answer: unknown): string[] {
  if (!Array.isArray(answer)) return [];
  const names = new Set<string>();
  for (const name of answer) if (typeof name === 'string' && name.trim() !== '') names.add(name);
  return [...names].sort((a, b) => a.localeCompare(b));
}

export const FONT_STATUS_BROWSER = 'System fonts are available in the desktop app';
export const FONT_STATUS_LOADING = 'Loading system fonts…';
export const FONT_STATUS_READY = 'Installed system fonts';
export const FONT_STATUS_FAILED = 'Unable to load system fonts; reopen the updated Lab. ';
