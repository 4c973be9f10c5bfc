// The order of the settings dialog's sections in its navigation list. Each section's entry comes
// from the file that builds it; the list shows them in this order whichever file lists them first.

import type { SettingsSection } from '../foundation/mainWindow';

export const SECTION_ORDER: readonly SettingsSection[] = ['preferences', 'options', 'system', 'email', 'cloud', 'maintenance'];

/** The entries sorted into the dialog's order (entries of unknown sections last, as they came). */
export function inSectionOrder<T extends { id: SettingsSection }>(entries: readonly T[]): T[] {
  const rank = (id: SettingsSection) => {
    const at = SECTION_ORDER.indexOf(id);
    return at < 0 ? SECTION_ORDER.length : at;
  };
  return entries
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => rank(a.entry.id) - rank(b.entry.id) || a.index - b.index)
    .map((x) => x.entry);
}
