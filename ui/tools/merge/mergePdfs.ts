// Merging PDFs into one with pdf-lib, and the merge list's rules for the current document.

import { degrees, ParseSpeeds, PDFDocument } from 'pdf-lib';
import { addRotation } from '../../document/loading';
import { loadForChange } from '../../document/loadForChange';
import { samePath } from '../../foundation/paths';
import { throwIfCancelled, yieldToEventLoop } from '../shared/cancellation';

export const PRODUCER = 'Zarvo PDF';
export const TOO_FEW = 'Add at least two PDFs to merge.';

/**
 * Objects pdf-lib parses between two pauses. Its pauses are zero-delay timers, which web engines
 * hold back to 4 ms or more each; at its default of 100 objects a long document waited longer than
 * it parsed.
 */
const PARSE_SPEED = ParseSpeeds.Fast;
/**
 * Objects written between two pauses while saving. pdf-lib's default (50) pauses a thousand-page
 * merge about sixty times, each pause a held-back timer; the output is the same either way.
 */
const OBJECTS_PER_TICK = 500;

export interface MergeInput {
  bytes: Uint8Array;
  /** Degrees added to every page of this file. */
  rotation: number;
}

/**
 * One PDF of every page of the inputs in list order, each input's pages turned by its rotation;
 * producer and creator "Zarvo PDF". onProgress(i) follows the i-th input (1-based), and the page
 * yields to the event loop after each.
 */
export async function mergePdfs(items: readonly MergeInput[], onProgress?: (done: number) => void, signal?: AbortSignal): Promise<Uint8Array> {
  if (items.length < 2) throw new Error(TOO_FEW);
  const out = await PDFDocument.create();
  for (let i = 0; i < items.length; i++) {
    throwIfCancelled(signal);
    const item = items[i];
    const doc = await loadForChange(item.bytes, { parseSpeed: PARSE_SPEED });
    const turn = addRotation(item.rotation, 0);
    const pages = await out.copyPages(doc, doc.getPageIndices());
    for (const page of pages) {
      if (turn !== 0) page.setRotation(degrees(addRotation(page.getRotation().angle, turn)));
      out.addPage(page);
    }
    onProgress?.(i + 1);
    await yieldToEventLoop();
  }
  out.setProducer(PRODUCER);
  out.setCreator(PRODUCER);
  // pdf-lib's default output (object streams on); only the pauses are fewer.
  return out.save({ objectsPerTick: OBJECTS_PER_TICK });
}

/** The merged file's proposed name: "merged_" and the local time as YYMMDDhhmmss. */
export function mergedFileName(now: Date = new Date()): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `merged_${two(now.getFullYear() % 100)}${two(now.getMonth() + 1)}${two(now.getDate())}${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}.pdf`;
}

/** What a merge row must say about where it came from, for the rules below. */
export interface MergeRowOrigin {
  sourceId?: string;
  path?: string;
  rotation: number;
  mergeRotation: number;
}

/**
 * The list after the current document was (re)added: a row with the same source id or the same
 * path is replaced, keeping the turns the user gave it in the list (its rotation becomes the
 * document's view rotation plus those); otherwise the row is appended. Answers the new list and
 * the rows that left it.
 */
export function placeSourceRow<T extends MergeRowOrigin>(list: readonly T[], row: T, documentRotation: number): { list: T[]; removed: T[] } {
  const at = list.findIndex((item) => (row.sourceId !== undefined && item.sourceId === row.sourceId) || (!!row.path && !!item.path && samePath(item.path, row.path)));
  if (at < 0) return { list: [...list, { ...row, rotation: addRotation(documentRotation, row.mergeRotation) }], removed: [] };
  const old = list[at];
  const replaced = { ...row, mergeRotation: old.mergeRotation, rotation: addRotation(documentRotation, old.mergeRotation) };
  return { list: list.map((item, i) => (i === at ? replaced : item)), removed: [old] };
}
