// Merging imported contacts into the list, asking the user about every address that is already
// there (in the list or earlier in the file).

import type { Contact } from './mailTypes';

export type DuplicateDecision = 'cancel' | 'skip' | 'replace';

export interface DuplicateQuestion {
  email: string;
  existingName: string;
  importedName: string;
}

export interface ImportResult {
  contacts: Contact[];
  added: number;
  replaced: number;
  skipped: number;
}

const key = (email: string) => email.trim().toLowerCase();

/**
 * The list with the imported rows merged in file order: a new address goes to the end; a known one
 * waits for the decision, which keeps the entry (skip) or puts the imported one in its place
 * (replace). Answers null when the user cancels the import.
 */
export async function mergeImportedContacts(
  current: readonly Contact[],
  imported: readonly Contact[],
  decide: (question: DuplicateQuestion) => Promise<DuplicateDecision>,
): Promise<ImportResult | null> {
  const contacts = current.slice();
  const index = new Map<string, number>();
  contacts.forEach((c, i) => {
    if (!index.has(key(c.email))) index.set(key(c.email), i);
  });
  let added = 0;
  let replaced = 0;
  let skipped = 0;
  for (const row of imported) {
    const at = index.get(key(row.email));
    if (at === undefined) {
      index.set(key(row.email), contacts.length);
      contacts.push(row);
      added++;
      continue;
    }
    const decision = await decide({ email: row.email, existingName: contacts[at].name, importedName: row.name });
    if (decision === 'cancel') return null;
    if (decision === 'replace') {
      contacts[at] = row;
      replaced++;
    } else {
      skipped++;
    }
  }
  return { contacts, added, replaced, skipped };
}

/** The report of an import, with the counts put into the translated text. */
export function importReport(translated: string, result: ImportResult): string {
  return translated.replace('{added}', String(result.added)).replace('{replaced}', String(result.replaced)).replace('{skipped}', String(result.skipped));
}
