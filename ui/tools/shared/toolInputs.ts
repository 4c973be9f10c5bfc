// Inputs of the tool screens: PDFs chosen in the open dialog or dropped as paths, read through the
// back-end, and the copy of the source document with the protection its outputs keep.

import { inShell, invoke, invokeBytes } from '../../foundation/bridge';
import type { FilePicker } from './useFilePicker';
import type { ToolSource } from '../../foundation/documentTypes';
import { fileNameOf, isPdfName, samePath } from '../../foundation/paths';

/** A PDF read from a path. */
export interface PdfInput {
  name: string;
  path: string;
  bytes: Uint8Array;
}

/** The PDF open dialog; an empty list when it was cancelled. */
export async function pickPdfPaths(): Promise<string[]> {
  const answer = await invoke<unknown>('pick_pdf_paths');
  return Array.isArray(answer) ? answer.filter((p): p is string => typeof p === 'string') : [];
}

/** The open dialog of a PDF tool: the native dialog in the shell, the screen's hidden file field elsewhere. */
export async function choosePdfs(picker: FilePicker, takePaths: (paths: string[]) => void, onError: (reason: unknown) => void): Promise<void> {
  if (!inShell()) {
    picker.open();
    return;
  }
  try {
    takePaths(await pickPdfPaths());
  } catch (reason) {
    onError(reason);
  }
}

/** Reads a PDF by path; it is named by the last path component, or the fallback. */
export async function readPdfInput(path: string, fallbackName = 'document.pdf'): Promise<PdfInput> {
  const bytes = await invokeBytes('read_pdf_path', { path });
  return { name: fileNameOf(path, fallbackName), path, bytes };
}

/** True when the path names the source document's file (so the source, with its unsaved changes, stands for it). */
export function isSourcePath(source: ToolSource | null, path: string): boolean {
  return !!source?.path && samePath(source.path, path);
}

/** The tool's own copy of the source document's fields, or null without a source. */
export function sourceDocument(source: ToolSource | null | undefined): ToolSource | null {
  return source
    ? {
        id: source.id,
        name: source.name,
        path: source.path,
        bytes: source.bytes,
        rotation: source.rotation,
        modified: source.modified,
        openPassword: source.openPassword,
        ownerPermissions: source.ownerPermissions,
        sealedBytes: source.sealedBytes,
      }
    : null;
}

/** Makes an item of each dropped file that is a PDF; the names of the others and of those that fail are listed apart. */
export async function takeDroppedPdfs<T>(files: File[], make: (file: File, bytes: Uint8Array) => Promise<T>): Promise<{ added: T[]; failed: string[] }> {
  const added: T[] = [];
  const failed: string[] = [];
  for (const file of files) {
    if (!isPdfName(file.name)) {
      failed.push(file.name);
      continue;
    }
    try {
      added.push(await make(file, new Uint8Array(await file.arrayBuffer())));
    } catch {
      failed.push(file.name);
    }
  }
  return { added, failed };
}

/**
 * Makes an item of each path that names a PDF, in order; `make` sees the items made so far and
 * gives null for a path to pass over. Paths that are not PDFs or fail are listed apart.
 */
export async function takePdfPaths<T>(paths: readonly string[], make: (path: string, added: readonly T[]) => Promise<T | null>): Promise<{ added: T[]; failed: string[] }> {
  const added: T[] = [];
  const failed: string[] = [];
  for (const path of paths) {
    if (!isPdfName(path)) {
      failed.push(path);
      continue;
    }
    try {
      const item = await make(path, added);
      if (item) added.push(item);
    } catch {
      failed.push(path);
    }
  }
  return { added, failed };
}
