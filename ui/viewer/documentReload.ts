// Loading a tab's document again after its worker was ended (a page went past its time limit):
// the workspace provides it; a page's "Retry page" asks for it when its document has stopped.

import { createContext } from 'react';
import type { PDFDocumentProxy } from '../document/pdfjs';

/** Loads the tab's document again in place of a stopped one; fails when loading fails again. */
export type ReloadDocument = (stopped: PDFDocumentProxy) => Promise<void>;

export const DocumentReloadContext = createContext<ReloadDocument | null>(null);
