// A file of the compression batch, and the names and figures shown for it.

import type { KeptProtection } from '../../foundation/documentTypes';
import type { PDFDocumentProxy } from '../../document/pdfjs';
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
  /** The bytes to save, once compressed (`compressedOutput`). */
  output?: Uint8Array;
}

/**
 * What a compressed item saves: for a protected file the result protected again as the file was,
 * or, when that is not smaller than the file as it came, exactly that file; for any other item the
 * result (the smaller of rewritten file and input). `reduced` tells whether the saved bytes are
 * smaller than the input.
 */
export async function compressedOutput(item: CompressionItem, result: CompressionResult, signal?: AbortSignal): Promise<{ bytes: Uint8Array; reduced: boolean }> {
  const sealed = item.sealedBytes;
  if (!sealed) return { bytes: await protectAsOpened(result.bytes, item, signal), reduced: result.reduced };
  if (!result.reduced) return { bytes: sealed, reduced: false };
  const protectedBytes = await protectAsOpened(result.bytes, item, signal);
  return protectedBytes.length < sealed.length ? { bytes: protectedBytes, reduced: true } : { bytes: sealed, reduced: false };
}

/** The size of an item's input as the user has it (a protected file as it came). */
export function inputSize(item: CompressionItem): number {
  return (item.sealedBytes ?? item.bytes).length;
}

/** The size of what an item saves, once compressed. */
export function outputSize(item: CompressionItem): number | undefined {
  return item.output?.length ?? item.result?.bytes.length;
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
