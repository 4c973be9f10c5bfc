// The files of the export and image screens: candidates read from a path, a dropped file or the
// main window's document, the rule that skips a path already listed, and the rule by which the
// main window's document replaces its earlier copy in a list.

import type { KeptProtection, ToolSource } from '../../foundation/documentTypes';
import { fileNameOf, samePath } from '../../foundation/paths';
import { applyViewRotation } from '../../document/loading';

/** What a candidate reads: its bytes and, for the main window's document, what it was made from. */
export interface SourceRead {
  bytes: Uint8Array;
  sourceId?: string;
  sourceBytes?: Uint8Array;
  sourceRotation?: number;
  /** How the main window's document was opened, so its outputs keep its protection. */
  kept?: KeptProtection;
}

/** One file to add: its name, path, and how to read it. */
export interface Candidate {
  name: string;
  path?: string;
  read(): Promise<SourceRead>;
}

/** The fields by which an item is known as a file or as a copy of the main window's document. */
export interface SourceItem {
  path?: string;
  sourceId?: string;
  sourceBytes?: Uint8Array;
  sourceRotation?: number;
}

/** The main window's document as a candidate: its bytes with its view rotation written in. */
export function sourceCandidate(source: ToolSource, name: string = source.name, path: string | undefined = source.path): Candidate {
  return {
    name,
    path,
    read: async () => ({ bytes: await applyViewRotation(source.bytes, source.rotation), sourceId: source.id, sourceBytes: source.bytes, sourceRotation: source.rotation, kept: source }),
  };
}

/** Candidates for paths: the main window's document stands for its own path, with its unsaved changes. */
export function pathCandidates(paths: readonly string[], source: ToolSource | null, fallbackName: string, readPath: (path: string) => Promise<Uint8Array>): Candidate[] {
  return paths.map((path) => {
    const name = fileNameOf(path, fallbackName);
    if (source?.path && samePath(source.path, path)) return sourceCandidate(source, name, path);
    return { name, path, read: async () => ({ bytes: await readPath(path) }) };
  });
}

/** Candidates for files dropped from the browser side. */
export function fileCandidates(files: readonly File[]): Candidate[] {
  return files.map((file) => ({ name: file.name, read: async () => ({ bytes: new Uint8Array(await file.arrayBuffer()) }) }));
}

/**
 * True when the path is already listed or was taken earlier in this batch (by the platform's path
 * rule); otherwise the path joins the batch.
 */
export function isListedPath(items: readonly SourceItem[], batch: string[], path: string): boolean {
  if (items.some((item) => item.path && samePath(item.path, path)) || batch.some((p) => samePath(p, path))) return true;
  batch.push(path);
  return false;
}

/** The items that the newly added copy of the main window's document replaces: earlier copies of it, and any item with its path. */
export function replacedItems<T extends SourceItem>(items: readonly T[], sourceId: string, added: SourceItem): T[] {
  return items.filter((item) => item.sourceId === sourceId || (added.path && item.path && samePath(item.path, added.path)));
}

/** True when an item already holds the main window's document with these very bytes and this rotation. */
export function holdsSource(items: readonly SourceItem[], source: ToolSource): boolean {
  return items.some((item) => item.sourceId === source.id && item.sourceBytes === source.bytes && item.sourceRotation === source.rotation);
}
