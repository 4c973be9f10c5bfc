// Building the files of a split with pdf-lib.

import { degrees, PDFDocument } from 'pdf-lib';
import { addRotation } from '../../document/loading';
import { loadForChange } from '../../document/loadForChange';
import { throwIfCancelled, yieldToEventLoop } from '../shared/cancellation';
import type { SplitPlanEntry } from './splitPlan';

export interface SplitOutput {
  name: string;
  bytes: Uint8Array;
}

export const PRODUCER = 'Zarvo PDF';

/**
 * One PDF per plan entry: the entry's pages copied in order from the source (each page turned by
 * the view rotation as well), producer "Zarvo PDF". Yields to the event loop after each file.
 */
export async function buildSplitPdfs(bytes: Uint8Array, viewRotation: number, plan: readonly SplitPlanEntry[], signal?: AbortSignal): Promise<SplitOutput[]> {
  const source = await loadForChange(bytes);
  const turn = addRotation(viewRotation, 0);
  if (turn !== 0) for (const page of source.getPages()) page.setRotation(degrees(addRotation(page.getRotation().angle, turn)));
  const outputs: SplitOutput[] = [];
  for (const entry of plan) {
    throwIfCancelled(signal);
    const doc = await PDFDocument.create({ updateMetadata: false });
    const pages = await doc.copyPages(
      source,
      entry.pages.map((p) => p - 1),
    );
    for (const page of pages) doc.addPage(page);
    doc.setProducer(PRODUCER);
    outputs.push({ name: entry.name, bytes: await doc.save() });
    await yieldToEventLoop();
  }
  return outputs;
}
