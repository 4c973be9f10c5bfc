// What the pdf-lib tasks of the parse worker take and answer (tasks.ts holds the tasks themselves;
// the runner names them through these types only, so that it does not load pdf-lib's work itself).

import type { AnnotationRecord } from '../../foundation/annotationTypes';

/** What pdf-lib reads of a file: the program's marks by page (pages without any left out). */
export interface DocumentReading {
  pageCount: number;
  /** The object and generation numbers of the pages, in order, as the walk of the page tree decided them. */
  pageRefs: [number, number][];
  /** Whether any page holds a mark of the program (also one whose record does not parse). */
  hasMarks: boolean;
  marks: Record<number, AnnotationRecord[]>;
  /** The page tree had to be rebuilt to be read (it loops, shares nodes or nests too deep). */
  treeRebuilt: boolean;
  /** The page tree is damaged (a loop, a node or page listed twice, Kids that is no array, a Count that lies). */
  treeDamaged: boolean;
}

/** The pages of a file as the page tree walk decides them, read through the file's cross-reference. */
export interface PageDecision {
  pageCount: number;
  /** Each page's object and generation number, in order (null for a page written inside its node). */
  pageRefs: ([number, number] | null)[];
  /** The page tree is damaged (as `treeDamaged`). */
  damaged: boolean;
}

export interface ParseTasks {
  /** Re-saves a document, tolerating invalid objects, without object streams (repair of damaged files). */
  recover(bytes: Uint8Array): Promise<Uint8Array>;
  /** The document decrypted with its open password (empty for a file with only an owner password). */
  decrypt(bytes: Uint8Array, password: string): Promise<Uint8Array>;
  /** Reads every page's marks; also proves that pdf-lib reads the file and walks its page tree. */
  read(bytes: Uint8Array): Promise<DocumentReading>;
  /**
   * The pages as the walk decides them, reading only the objects of the page tree through the
   * cross-reference; null when the cross-reference cannot be followed (the whole file must be read);
   * 'encrypted' for an encrypted file (its decryption decides its pages).
   */
  pages(bytes: Uint8Array): Promise<PageDecision | 'encrypted' | null>;
  /** The bytes without any mark of the program; the same bytes when there is none. */
  strip(bytes: Uint8Array): Promise<Uint8Array>;
}

export type ParseTaskName = keyof ParseTasks;
