// A tab's bytes with its in-memory annotation edits written in.

import { cachedRenderer } from './appearance';
import { editedPages, type PageEdits } from '../document/records/model';
import { dropDetachedObjects, removeAppAnnotations, writePageAnnotations, type AppearanceRenderer } from '../document/records/pdfFormat';
import { loadForChange } from '../document/loadForChange';
import type { PDFObject } from 'pdf-lib';
import { onEditsReleased } from '../document/release';
import { markPdfLibMade } from '../document/parsing/runner';

export interface EditedDocument {
  bytes: Uint8Array;
  edits?: PageEdits;
}

/**
 * Writes the edits into a copy of the bytes: every edited page loses all of its app annotations and
 * gets exactly its list; pages not in the map are not touched.
 */
export async function writeEdits(bytes: Uint8Array, edits: PageEdits, render: AppearanceRenderer): Promise<Uint8Array> {
  const doc = await loadForChange(bytes);
  const pages = doc.getPages();
  const removed: PDFObject[] = [];
  for (const n of editedPages(edits)) {
    const page = pages[n - 1];
    if (!page) continue;
    removed.push(...removeAppAnnotations(doc, page));
    removed.push(...(await writePageAnnotations(doc, n, edits[n], [], render)));
  }
  dropDetachedObjects(doc, removed);
  return markPdfLibMade(await doc.save());
}

const memo = new WeakMap<object, WeakMap<Uint8Array, Promise<Uint8Array>>>();

/** The tab's bytes with its edits applied; the bytes themselves when there are none. Memoised. */
export function applyEdits(tab: EditedDocument): Promise<Uint8Array> {
  const { bytes, edits } = tab;
  if (!edits || editedPages(edits).length === 0) return Promise.resolve(bytes);
  let byBytes = memo.get(edits);
  if (!byBytes) {
    byBytes = new WeakMap();
    memo.set(edits, byBytes);
  }
  let hit = byBytes.get(bytes);
  if (!hit) {
    const made = writeEdits(bytes, edits, cachedRenderer);
    hit = made;
    byBytes.set(bytes, made);
    made.catch(() => {
      if (byBytes!.get(bytes) === made) byBytes!.delete(bytes);
    });
  }
  return hit;
}

/** Drops the memoised result of an edits map that no tab holds any more. */
export function releaseEditsMemo(edits: object): void {
  memo.delete(edits);
}

// The main window reports edit maps that no tab holds any more.
onEditsReleased(releaseEditsMemo);
