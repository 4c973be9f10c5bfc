// The records of the page's own markup that a document tab carries: the formatting of one mark,
// the record of one mark and a tab's in-memory edits.

export interface AnnotationStyle {
  blur: number;
  font: string;
  size: number;
  color: string;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  align: 'left' | 'center' | 'right';
  opacity: number;
  shape: 'rectangle' | 'ellipse' | 'line' | 'arrow';
  stroke: number;
  fill: string;
}

export const ANNOTATION_KINDS = ['text', 'highlight', 'note', 'shape', 'blur', 'signature'] as const;
export type AnnotationKind = (typeof ANNOTATION_KINDS)[number];

export type Point = [number, number];
export type PdfRect = [number, number, number, number];

export interface AnnotationRecord {
  id: string;
  kind: AnnotationKind;
  /** The unturned box in default user space: [x1, y1, x2, y2] with x1 < x2 and y1 < y2. */
  rect: PdfRect;
  /** Clockwise turn of the box about its centre in degrees, as the user sees it. */
  rotation?: number;
  /** The page orientation on screen when the record was drawn. */
  angle: 0 | 90 | 180 | 270;
  text: string;
  style: AnnotationStyle;
  linePoints?: [Point, Point];
  lineStart?: Point;
  lineEnd?: Point;
  reverseX?: boolean;
  reverseY?: boolean;
  /** "data:image/png;base64," and the PNG of a signature or a blurred cut-out. */
  imageData?: string;
  signatureRotation?: number;
}

/** A tab's in-memory edits: 1-based page number to the page's complete record list. */
export type PageEdits = Record<number, AnnotationRecord[]>;
