// A document tab as it leaves the window to be packed, shared or mailed: its annotation edits
// written in, optionally its marks flattened, its view rotation added to every page, and, when it
// was opened protected, protected again as it was (its open password, or its owner permissions).

import type { DocumentTab } from '../foundation/documentTypes';
import { applyEdits } from '../annotations/applyEdits';
import { protectAsOpened } from '../annotations/keptProtection';
import { flattenAnnotations } from '../annotations/flatten';
import { applyViewRotation } from '../document/loading';
import { asReadFailure } from '../document/readFailure';

export async function preparedDocument(tab: DocumentTab, options: { flatten: boolean }): Promise<Uint8Array> {
  try {
    const edited = await applyEdits(tab);
    const flat = options.flatten ? await flattenAnnotations(edited) : edited;
    const turned = await applyViewRotation(flat, tab.rotation);
    return await protectAsOpened(turned, tab);
  } catch (error) {
    throw asReadFailure(error);
  }
}

/** The attachment of "Send Email": the tab's document with its marks flattened into the pages. */
export function currentTabAttachment(tab: DocumentTab): Promise<Uint8Array> {
  return preparedDocument(tab, { flatten: true });
}

/** The last component of a tab's name ("\" counts as a separator), or the fallback when it is empty. */
export function documentFileName(name: string, fallback = 'Document.pdf'): string {
  const parts = name.replace(/\\/g, '/').split('/');
  const last = parts[parts.length - 1];
  return last === '' ? fallback : last;
}
