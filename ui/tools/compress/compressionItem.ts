// A file of the compression batch, and the names and figures shown for it.

import type { KeptProtection } from '../../foundation/documentTypes';
import type { PDFDocumentProxy } from '../../viewer/pdfjs';
import { protectAsOpened } from '../../annotations/keptProtection';
import { outputBaseName, uniqueOutputName } from '../shared/outputNames';
import type { CompressionResult } from './compressPdf';

export type ItemState = 'waiting' | 'running' | 'done' | 'unchanged' | 'error';

export interface CompressionItem extends KeptProtection {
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
  /** The protected file as it came, when `bytes` are exactly its decrypted content. */
  sealedBytes?: Uint8Array;
}

/**
 * The bytes to save for a compressed item: a file that did not get smaller is the input exactly
 * (for a protected file, the file as it came); a smaller one is protected as its input was.
 */
export function compressedOutput(item: CompressionItem, result: CompressionResult): Promise<Uint8Array> {
  if (!result.reduced && item.sealedBytes) return Promise.resolve(item.sealedBytes);
  return protectAsOpened(result.bytes, item);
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
