// The open documents of the main window and what other screens receive of them.

import { createContext, useContext } from 'react';
import type { PDFDocumentProxy } from 'pdfjs-dist';
import type { AnnotationRecord, AnnotationStyle, PageEdits } from './annotationTypes';
import type { HistorySnapshot } from './history';
import type { PageLayout, ZoomMode } from './storage';

export type ViewRotation = 0 | 90 | 180 | 270;

/**
 * How a document was protected when it was opened; every PDF made from it is protected the same
 * way again. Neither field is set for a document that was not encrypted.
 */
export interface KeptProtection {
  /** The open password the user typed. */
  openPassword?: string;
  /**
   * For a file opened without a prompt although encrypted (it has an owner password only): the
   * permissions it granted, as pdf.js permission flags.
   */
  ownerPermissions?: readonly number[];
}

/** A protected file as it came, beside the decrypted bytes that stand for it in the window. */
export interface SealedFile {
  /** The decrypted bytes (the very buffer) that the file stands for. */
  plain: Uint8Array;
  /** The file's own bytes, still encrypted. */
  file: Uint8Array;
}

/** One open document; the list of tabs is the tab order. */
export interface DocumentTab extends KeptProtection {
  id: string;
  name: string;
  path?: string;
  pdf: PDFDocumentProxy;
  bytes: Uint8Array;
  /** The protected file itself while `bytes` are still its decrypted form. */
  sealed?: SealedFile;
  page: number;
  zoom: number;
  mode: ZoomMode;
  layout: PageLayout;
  rotation: ViewRotation;
  edits?: PageEdits;
  undoStack: HistorySnapshot<PageEdits>[];
  redoStack: HistorySnapshot<PageEdits>[];
  modified: boolean;
  /**
   * Set while the tab's pages are still being decided (just after opening), and settles when they
   * are. Meanwhile the tab shows its document as pdf.js read it, but not its page count or its
   * thumbnails, and page operations and whatever takes the document out of the tab (saving,
   * printing, the tools, mail, sharing) wait for the decision.
   */
  deciding?: Promise<void>;
}

/** A tab holds changes that are not in its file: it is modified or shown turned. */
export function hasPendingChanges(tab: DocumentTab): boolean {
  return tab.modified || tab.rotation !== 0;
}

/** The active document as the tools host receives it, with the protection its outputs keep. */
export interface ToolSource extends KeptProtection {
  id: string;
  name: string;
  path?: string;
  /** The tab's bytes with its in-memory edits written in. */
  bytes: Uint8Array;
  /** The view rotation, not yet applied to the bytes. */
  rotation: ViewRotation;
  modified: boolean;
  /** The protected file's own bytes, when the source is exactly that file (no pending changes). */
  sealedBytes?: Uint8Array;
}

/** The tab's protected file as it came, when the tab holds exactly that file's content. */
export function sealedBytesOf(tab: DocumentTab): Uint8Array | undefined {
  return tab.sealed && tab.sealed.plain === tab.bytes && !hasPendingChanges(tab) && !tab.edits ? tab.sealed.file : undefined;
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
