// A tab's bytes with its in-memory annotation edits written in.

import { hasEditRecords, type PageEdits } from './model';

export async function applyEdits(tab: { bytes: Uint8Array; edits?: PageEdits }): Promise<Uint8Array> {
  if (!hasEditRecords(tab.edits)) return tab.bytes;
  // Records are only made by the annotation editor, which writes them with its own writer.
  throw new Error('Annotation edits cannot be written into this document.');
}
