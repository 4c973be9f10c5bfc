// What the main window lays over the viewer's pages: the editor overlay drawn on each page of the
// page stack, the document a page is drawn from (without the marks the overlay draws itself), and
// the tab's bytes with its edits written in, for a repair. The viewer knows them only through this
// seam; the main window fills it with the annotation editor's parts.

import { createContext, type ComponentType } from 'react';
import type { PDFDocumentProxy } from '../document/pdfjs';
import type { PageEdits } from '../foundation/annotationTypes';

export interface PageOverlayProps {
  pdf: PDFDocumentProxy;
  page: number;
  scale: number;
  rotation: number;
}

export interface PageLayers {
  /** Drawn over every page of the page stack (never over thumbnails). */
  overlay: ComponentType<PageOverlayProps> | null;
  /** The document a page of the bytes is drawn from. */
  backdrop: (pdf: PDFDocumentProxy, bytes: Uint8Array, page: number) => Promise<PDFDocumentProxy>;
}

/** What the workspace is given: its pages' layers, and how a tab's edits are written in. */
export interface WorkspaceLayers extends PageLayers {
  withEdits: (document: { bytes: Uint8Array; edits?: PageEdits }) => Promise<Uint8Array>;
}

/** Pages shown without a layer (previews outside the workspace): drawn from their own document. */
export const PageLayersContext = createContext<PageLayers>({ overlay: null, backdrop: async (pdf) => pdf });
