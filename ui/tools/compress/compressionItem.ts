// A file of the compression batch, and the names and figures shown for it.

import type { PDFDocumentProxy } from '../../viewer/pdfjs';
import { outputBaseName, uniqueOutputName } from '../shared/outputNames';
import type { CompressionResult } from './compressPdf';

export type ItemState = 'waiting' | 'running' | 'done' | 'unchanged' | 'error';

export interface CompressionItem {
  key: string;
  name: string;
  path?: string;
  bytes: Uint8Array;
  pdf: PDFDocumentProxy;
  state: ItemState;
  progress: number;
  result?: CompressionResult;
  /** The result opened for the preview. */
  resultPdf?: PDFDocumentProxy;
  error?: string;
  sourceId?: string;
  sourceBytes?: Uint8Array;
  sourceRotation?: number;
  openPassword?: string;
}

/** The output names of a batch: name-compressed.pdf, numbered when an earlier item took the name. */
export function compressedNames(names: readonly string[]): string[] {
  const used = new Set<string>();
  return names.map((name) => uniqueOutputName(`${outputBaseName(name)}-compressed.pdf`, used));
}

/** The reduction in whole percent: round((1 − result / input) × 100). */
export function reductionPercent(input: number, result: number): number {
  return input === 0 ? 0 : Math.round((1 - result / input) * 100);
}
