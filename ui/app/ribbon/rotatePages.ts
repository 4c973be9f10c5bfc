// Rotating pages of the open document from the View ribbon: the view rotation and the chosen turn
// are written into the pages, and the view rotation returns to 0.

import { degrees } from 'pdf-lib';
import { applyEdits } from '../../annotations/applyEdits';
import { errorText } from '../../foundation/bridge';
import type { DocumentTab } from '../../foundation/documentTypes';
import { addRotation, applyViewRotationDocument } from '../../document/loading';
import { parsePageScope, type PageScope } from './pageScope';
import { markPdfLibMade } from '../../document/parsing/runner';
import { documentFailureText } from '../../document/readFailure';

export type RotateDirection = 'left' | 'right';

/** The document's bytes with the view rotation applied and the chosen pages (1-based) turned once more. */
export async function rotatedBytes(bytes: Uint8Array, viewRotation: number, pages: number[], direction: RotateDirection): Promise<Uint8Array> {
  const doc = await applyViewRotationDocument(bytes, viewRotation);
  const turn = direction === 'right' ? 90 : 270;
  const all = doc.getPages();
  for (const n of pages) {
    const page = all[n - 1];
    if (page) page.setRotation(degrees(addRotation(page.getRotation().angle, turn)));
  }
  return markPdfLibMade(await doc.save());
}

export interface RotateHost {
  /** True while an operation holds the lock or the busy flag. */
  isBusy(): boolean;
  /** Takes the lock and the busy flag together; false when either is held. */
  take(): boolean;
  release(): void;
  clearSelection(): void;
  /** Commits new bytes to the tab as an "edit". */
  commit(tab: DocumentTab, bytes: Uint8Array): Promise<void>;
  /** Sets the tab's view rotation to 0. */
  resetViewRotation(id: string): void;
  announce(text: string): void;
}

export async function rotatePages(host: RotateHost, tab: DocumentTab | undefined, direction: RotateDirection, scope: PageScope, rangeText: string): Promise<void> {
  if (!tab || host.isBusy()) return;
  let pages: number[];
  try {
    pages = parsePageScope(scope, rangeText, tab.page, tab.pdf.numPages);
  } catch (error) {
    host.announce(errorText(error));
    return;
  }
  if (!host.take()) return;
  try {
    host.clearSelection();
    const out = await rotatedBytes(await applyEdits(tab), tab.rotation, pages, direction);
    await host.commit(tab, out);
    host.resetViewRotation(tab.id);
    host.announce(`Rotated ${pages.length} page(s). Save to keep changes.`);
  } catch (error) {
    host.announce('Rotation failed: ' + documentFailureText(error));
  } finally {
    host.release();
  }
}
