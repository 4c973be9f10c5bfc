// The pinned and recent file lists kept under "zarvo-files-v3".

import { fileNameOf, normalisePath } from './paths';
import { STORAGE_KEYS, pageStorage, readStoredValue, writeStoredValue, type KeyValueStore } from './storage';

export interface FileEntry {
  path: string;
  name: string;
}

export interface RecentFiles {
  pinned: FileEntry[];
  recent: FileEntry[];
}

export const MAX_RECENT = 100;

function isEntry(v: unknown): v is FileEntry {
  return (
    typeof v === 'object' &&
    v !== null &&
    typeof (v as FileEntry).path === 'string' &&
    (v as FileEntry).path !== '' &&
    typeof (v as FileEntry).name === 'string'
  );
}

function uniqueEntries(list: unknown, exclude: Set<string>, windows?: boolean): FileEntry[] {
  const out: FileEntry[] = [];
  if (!Array.isArray(list)) return out;
  const seen = new Set<string>();
  for (const item of list) {
    if (!isEntry(item)) continue;
    const key = normalisePath(item.path, windows);
    if (seen.has(key) || exclude.has(key)) continue;
    seen.add(key);
    out.push({ path: item.path, name: item.name });
  }
  return out;
}

/** The record with its rules applied: valid entries, unique paths, no pinned path in recent, at most 100 recent. */
export function normaliseRecentFiles(record: { pinned?: unknown; recent?: unknown }, windows?: boolean): RecentFiles {
  const pinned = uniqueEntries(record.pinned, new Set(), windows);
  const pinnedKeys = new Set(pinned.map((e) => normalisePath(e.path, windows)));
  const recent = uniqueEntries(record.recent, pinnedKeys, windows).slice(0, MAX_RECENT);
  return { pinned, recent };
}

/** The record from the two legacy keys: recent entries, and pinned paths named from them. */
export function recentFilesFromLegacy(legacyRecent: unknown, legacyPinned: unknown, windows?: boolean): RecentFiles {
  const recent = Array.isArray(legacyRecent) ? legacyRecent.filter(isEntry) : [];
  const byPath = new Map<string, FileEntry>();
  for (const e of recent) {
    const key = normalisePath(e.path, windows);
    if (!byPath.has(key)) byPath.set(key, e);
  }
  const pinned: FileEntry[] = [];
  if (Array.isArray(legacyPinned)) {
    for (const p of legacyPinned) {
      if (typeof p !== 'string' || p === '') continue;
      pinned.push(byPath.get(normalisePath(p, windows)) ?? { path: p, name: fileNameOf(p, 'Document.pdf', windows) });
    }
  }
  return normaliseRecentFiles({ pinned, recent }, windows);
}

/** The stored record; when "zarvo-files-v3" is absent or not an object, the legacy keys are read instead. */
export function readRecentFiles(store: KeyValueStore | null = pageStorage(), windows?: boolean): RecentFiles {
  const v = readStoredValue(STORAGE_KEYS.files, null, store);
  if (typeof v === 'object' && v !== null) {
    return normaliseRecentFiles(v as { pinned?: unknown; recent?: unknown }, windows);
  }
  return recentFilesFromLegacy(
    readStoredValue(STORAGE_KEYS.legacyRecent, [], store),
    readStoredValue(STORAGE_KEYS.legacyPinned, [], store),
    windows,
  );
}

/** Stores the record; throws the message the user sees when the storage refuses it. */
export function writeRecentFiles(files: RecentFiles, store: KeyValueStore | null = pageStorage()): void {
  try {
    writeStoredValue(STORAGE_KEYS.files, files, store);
  } catch {
    throw new Error('Unable to store file history. Please check available application storage.');
  }
}

/** A file was opened or saved: a pinned entry is renamed in place, else the entry leads the recent list. */
export function touchRecent(files: RecentFiles, entry: FileEntry, windows?: boolean): RecentFiles {
  const key = normalisePath(entry.path, windows);
  const pinnedAt = files.pinned.findIndex((e) => normalisePath(e.path, windows) === key);
  if (pinnedAt >= 0) {
    const pinned = files.pinned.slice();
    pinned[pinnedAt] = { path: entry.path, name: entry.name };
    return normaliseRecentFiles({ pinned, recent: files.recent }, windows);
  }
  const recent = [{ path: entry.path, name: entry.name }, ...files.recent.filter((e) => normalisePath(e.path, windows) !== key)];
  return normaliseRecentFiles({ pinned: files.pinned, recent }, windows);
}

/** Pins a file at the end of the pinned list, or unpins it to the front of the recent list. */
export function togglePin(files: RecentFiles, path: string, windows?: boolean): RecentFiles {
  const key = normalisePath(path, windows);
  const same = (e: FileEntry) => normalisePath(e.path, windows) === key;
  const pinned = files.pinned.find(same);
  if (pinned) {
    return touchRecent({ pinned: files.pinned.filter((e) => !same(e)), recent: files.recent }, pinned, windows);
  }
  const entry = files.recent.find(same) ?? { path, name: fileNameOf(path, 'Document.pdf', windows) };
  return normaliseRecentFiles({ pinned: [...files.pinned, entry], recent: files.recent.filter((e) => !same(e)) }, windows);
}

export function removeRecent(files: RecentFiles, path: string, windows?: boolean): RecentFiles {
  const key = normalisePath(path, windows);
  return { pinned: files.pinned, recent: files.recent.filter((e) => normalisePath(e.path, windows) !== key) };
}

export function clearRecent(files: RecentFiles): RecentFiles {
  return { pinned: files.pinned, recent: [] };
}

export function isPinned(files: RecentFiles, path: string, windows?: boolean): boolean {
  const key = normalisePath(path, windows);
  return files.pinned.some((e) => normalisePath(e.path, windows) === key);
}

/** Entries whose name and path contain the trimmed search text, ignoring case. */
export function searchFiles(list: FileEntry[], text: string): FileEntry[] {
  const q = text.trim().toLowerCase();
  if (q === '') return list;
  return list.filter((e) => `${e.name} ${e.path}`.toLowerCase().includes(q));
}
