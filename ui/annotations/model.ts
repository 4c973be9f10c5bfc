// The page's own markup: the formatting of one mark and the record of one mark.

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

export const DEFAULT_ANNOTATION_STYLE: AnnotationStyle = {
  blur: 2,
  font: 'Arial',
  size: 12,
  color: '#222222',
  bold: false,
  italic: false,
  underline: false,
  align: 'left',
  opacity: 0.4,
  shape: 'rectangle',
  stroke: 2,
  fill: 'none',
};

export type AnnotationKind = 'text' | 'highlight' | 'note' | 'shape' | 'blur' | 'signature';

export interface AnnotationRecord {
  id: string;
  kind: AnnotationKind;
  rect: [number, number, number, number];
  rotation?: number;
  angle: 0 | 90 | 180 | 270;
  text: string;
  style: AnnotationStyle;
  linePoints?: [[number, number], [number, number]];
  lineStart?: [number, number];
  lineEnd?: [number, number];
  reverseX?: boolean;
  reverseY?: boolean;
  imageData?: string;
  signatureRotation?: number;
}

/** A tab's in-memory edits: 1-based page number to the page's complete record list. */
export type PageEdits = Record<number, AnnotationRecord[]>;

/** True when any page of the edits holds a record. */
export function hasEditRecords(edits: PageEdits | undefined): boolean {
  return !!edits && Object.values(edits).some((list) => list.length > 0);
}
