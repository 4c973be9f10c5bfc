// What a tab's view holds beyond what the tab itself keeps (page, zoom, mode, layout, rotation):
// the search panel, its query, its matches and the chosen match. The workspace is unmounted on
// every tab switch and while the tool host shows; it leaves its view here and takes it back when
// the tab is shown again. The tab list forgets the view of a tab once the tab is closed.

import type { PDFDocumentProxy } from '../document/pdfjs';
import type { SearchHit } from './textSearch';

export interface KeptSearch {
  open: boolean;
  query: string;
  /** The matches of `query` in `pdf`; searched again when the tab shows another document. */
  results: SearchHit[];
  selected: number;
  pdf: PDFDocumentProxy | null;
}

const kept = new Map<string, KeptSearch>();

/** The search view a tab left, if any. */
export function keptSearch(tabId: string): KeptSearch | undefined {
  return kept.get(tabId);
}

/** Leaves a tab's search view to take back later; a closed panel without a query is not kept. */
export function keepSearch(tabId: string, search: KeptSearch): void {
  if (!search.open && search.query === '') kept.delete(tabId);
  else kept.set(tabId, search);
}

/** Forgets the views of every tab not in `openIds` (closed tabs). */
export function forgetClosedViews(openIds: ReadonlySet<string>): void {
  for (const id of Array.from(kept.keys())) if (!openIds.has(id)) kept.delete(id);
}
