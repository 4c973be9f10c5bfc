// The open documents of the main window and what other screens receive of them.

import { createContext, useContext } from 'react';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import type { AnnotationRecord, AnnotationStyle, PageEdits } from './annotationTypes';
import type { HistorySnapshot } from './history';
import type { PageLayout, ZoomMode } from './storage';

export type ViewRotation = 0 | 90 | 180 | 270;

/** One open document; the list of tabs is the tab order. */
export interface DocumentTab {
  id: string;
  name: string;
  path?: string;
  pdf: PDFDocumentProxy;
  bytes: Uint8Array;
  openPassword?: string;
  /**
   * For a file opened without a prompt although encrypted (it has an owner password only): the
   * permissions it granted, as pdf.js permission flags; saving protects the file again with them.
   */
  ownerPermissions?: number[];
  page: number;
  zoom: number;
  mode: ZoomMode;
  layout: PageLayout;
  rotation: ViewRotation;
  edits?: PageEdits;
  undoStack: HistorySnapshot<PageEdits>[];
  redoStack: HistorySnapshot<PageEdits>[];
  modified: boolean;
}

/** A tab holds changes that are not in its file: it is modified or shown turned. */
export function hasPendingChanges(tab: DocumentTab): boolean {
  return tab.modified || tab.rotation !== 0;
}

/** The active document as the tools host receives it. */
export interface ToolSource {
  id: string;
  name: string;
  path?: string;
  /** The tab's bytes with its in-memory edits written in. */
  bytes: Uint8Array;
  /** The view rotation, not yet applied to the bytes. */
  rotation: ViewRotation;
  modified: boolean;
  /** The password the document was opened with: every output made from it is encrypted with it again. */
  openPassword?: string;
}

export type EditorTool = 'hand' | 'select' | 'text' | 'highlight' | 'note' | 'shape' | 'blur' | 'signature';

export interface Selection {
  page: number;
  item: AnnotationRecord;
}

/** A signature image waiting to be placed. */
export interface PendingSignature {
  id: string;
  name: string;
  data: string;
  width: number;
  height: number;
}

/** The active tab's editing context, for the viewer and the annotation overlay. */
export interface DocumentContextValue {
  bytes: Uint8Array;
  pdf: PDFDocumentProxy;
  edits: PageEdits | undefined;
  backdropBytes: Uint8Array;
  tool: EditorTool;
  highlightMode: 'text' | 'area';
  signature: PendingSignature | null;
  style: AnnotationStyle;
  busy: boolean;
  draft: (drafting: boolean) => void;
  selected: Selection | null;
  select: (page: number, item?: AnnotationRecord) => void;
  /** Answers true when the marks were committed, false when refused or failed. */
  commit: (page: number, items: AnnotationRecord[], removedIds?: string[]) => Promise<boolean>;
}

export const DocumentContext = createContext<DocumentContextValue | null>(null);

export function useDocumentContext(): DocumentContextValue | null {
  return useContext(DocumentContext);
}
