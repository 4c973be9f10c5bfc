// The page's stored preferences: JSON values in local storage under fixed keys.
// A missing, empty or unreadable value reads as the key's default; each reader below then checks
// the value's shape and replaces what it does not accept. Legacy keys are read, never written.

import { isLanguage, type Language } from '../i18n/language';

export const STORAGE_KEYS = {
  language: 'zarvo-language',
  theme: 'zarvo-theme',
  thumbnails: 'zarvo-thumbnails',
  readerDefaults: 'zarvo-reader-defaults-v1',
  files: 'zarvo-files-v3',
  legacyRecent: 'zarvo-recent-v2',
  legacyPinned: 'zarvo-pinned-recent-v1',
  session: 'zarvo-session-v1',
  ribbonTools: 'zarvo-ribbon-tools-v2',
  homeTools: 'zarvo-home-tools-v2',
  legacySlots: 'zarvo-slots',
  signatures: 'zarvo-signatures-v1',
  emailSignatures: 'zarvo-email-signatures',
  legacyEmailSignature: 'zarvo-email-signature',
} as const;

/** The part of the Web Storage interface the page uses; tests pass their own. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** The webview's local storage, or none when the page may not use it. */
export function pageStorage(): KeyValueStore | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** The stored text of a key, or null when it is missing or the storage cannot be read. */
export function readStoredText(key: string, store: KeyValueStore | null = pageStorage()): string | null {
  if (!store) return null;
  try {
    return store.getItem(key);
  } catch {
    return null;
  }
}

const UNREADABLE = Symbol('unreadable');

/** The parsed value of a key, or UNREADABLE when it is missing, empty or not JSON. */
function parsedValue(key: string, store: KeyValueStore | null): unknown {
  const text = readStoredText(key, store);
  if (text === null || text === '') return UNREADABLE;
  try {
    return JSON.parse(text);
  } catch {
    return UNREADABLE;
  }
}

/** The stored value of a key, or the default when it is missing, empty or not valid JSON. */
export function readStoredValue(key: string, fallback: unknown, store: KeyValueStore | null = pageStorage()): unknown {
  const value = parsedValue(key, store);
  return value === UNREADABLE ? fallback : value;
}

/** Writes the JSON text of a value under a key; throws when the storage refuses it. */
export function writeStoredValue(key: string, value: unknown, store: KeyValueStore | null = pageStorage()): void {
  if (!store) throw new Error('Local storage is unavailable.');
  store.setItem(key, JSON.stringify(value));
}

/** Like writeStoredValue, but answers false instead of throwing. */
export function tryWriteStoredValue(key: string, value: unknown, store: KeyValueStore | null = pageStorage()): boolean {
  try {
    writeStoredValue(key, value, store);
    return true;
  } catch {
    return false;
  }
}

export function removeStoredValue(key: string, store: KeyValueStore | null = pageStorage()): void {
  try {
    store?.removeItem(key);
  } catch {
    /* nothing stored is lost by failing to remove */
  }
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

// ---- language ----------------------------------------------------------------------------------

export type { Language };

/** The stored language: "th" or "zh" when stored so, else "en". */
export function readStoredLanguage(store: KeyValueStore | null = pageStorage()): Language {
  const v = readStoredValue(STORAGE_KEYS.language, 'en', store);
  return v === 'th' || v === 'zh' ? v : 'en';
}

/** The address's lang when it is a language of the page, else the stored choice, else English. */
export function initialLanguage(search: string = typeof location === 'undefined' ? '' : location.search, store: KeyValueStore | null = pageStorage()): Language {
  const fromAddress = new URLSearchParams(search).get('lang');
  if (isLanguage(fromAddress)) return fromAddress;
  return readStoredLanguage(store);
}

/** Keeps the chosen language for the next start; a store that refuses it changes nothing. */
export function rememberLanguage(language: Language, store: KeyValueStore | null = pageStorage()): void {
  tryWriteStoredValue(STORAGE_KEYS.language, language, store);
}

// ---- theme and viewer preferences ---------------------------------------------------------------

export type ThemePreference = 'system' | 'light' | 'dark';

/** The stored appearance; a stored value other than the three choices means light. */
export function readThemePreference(store: KeyValueStore | null = pageStorage()): ThemePreference {
  const v = readStoredValue(STORAGE_KEYS.theme, 'system', store);
  return v === 'system' || v === 'dark' || v === 'light' ? v : 'light';
}

/** Whether the thumbnail panel is shown (default true). */
export function readThumbnails(store: KeyValueStore | null = pageStorage()): boolean {
  const v = readStoredValue(STORAGE_KEYS.thumbnails, true, store);
  return typeof v === 'boolean' ? v : true;
}

export type ZoomMode = 'manual' | 'width' | 'page';
export type PageLayout = 'continuous' | 'single';
export interface ReaderDefaults {
  mode: ZoomMode;
  layout: PageLayout;
}
export const DEFAULT_READER_DEFAULTS: ReaderDefaults = { mode: 'width', layout: 'continuous' };

export function isZoomMode(v: unknown): v is ZoomMode {
  return v === 'manual' || v === 'width' || v === 'page';
}

export function readReaderDefaults(store: KeyValueStore | null = pageStorage()): ReaderDefaults {
  const v = readStoredValue(STORAGE_KEYS.readerDefaults, DEFAULT_READER_DEFAULTS, store);
  const o = isPlainObject(v) ? v : {};
  return {
    mode: isZoomMode(o.mode) ? o.mode : 'width',
    layout: o.layout === 'single' ? 'single' : 'continuous',
  };
}

// ---- session -----------------------------------------------------------------------------------

export const ZOOM_MIN = 0.0833;
export const ZOOM_MAX = 64;

/** One open tab with a path, as restored at the next start. */
export interface SessionEntry {
  path: string;
  page: number;
  zoom: number;
  mode: ZoomMode;
  rotation: 0 | 90 | 180 | 270;
  layout: PageLayout;
}

/** A stored entry as far as it can be used: the path is required; other fields fall back later. */
export interface StoredSessionEntry {
  path: string;
  page?: number;
  zoom?: number;
  mode?: ZoomMode;
  rotation?: 0 | 90 | 180 | 270;
  layout?: PageLayout;
}

export function readSession(store: KeyValueStore | null = pageStorage()): StoredSessionEntry[] {
  const v = readStoredValue(STORAGE_KEYS.session, [], store);
  if (!Array.isArray(v)) return [];
  const out: StoredSessionEntry[] = [];
  for (const item of v) {
    if (!isPlainObject(item) || typeof item.path !== 'string' || item.path === '') continue;
    const entry: StoredSessionEntry = { path: item.path };
    if (typeof item.page === 'number' && Number.isFinite(item.page)) entry.page = Math.trunc(item.page);
    if (typeof item.zoom === 'number' && Number.isFinite(item.zoom)) {
      entry.zoom = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, item.zoom));
    }
    if (isZoomMode(item.mode)) entry.mode = item.mode;
    if (item.rotation === 0 || item.rotation === 90 || item.rotation === 180 || item.rotation === 270) entry.rotation = item.rotation;
    if (item.layout === 'single' || item.layout === 'continuous') entry.layout = item.layout;
    out.push(entry);
  }
  return out;
}

// ---- saved signatures --------------------------------------------------------------------------

export interface SavedSignature {
  id: string;
  name: string;
  data: string;
  width: number;
  height: number;
}

export const MAX_SAVED_SIGNATURES = 20;

/** The saved signatures that are complete: ids and names as texts, a PNG data address, a positive size. */
export function readSavedSignatures(store: KeyValueStore | null = pageStorage()): SavedSignature[] {
  const v = readStoredValue(STORAGE_KEYS.signatures, [], store);
  if (!Array.isArray(v)) return [];
  return v
    .filter(
      (s): s is SavedSignature =>
        isPlainObject(s) &&
        typeof s.id === 'string' &&
        typeof s.name === 'string' &&
        typeof s.data === 'string' &&
        s.data.startsWith('data:image/png;base64,') &&
        typeof s.width === 'number' &&
        s.width > 0 &&
        typeof s.height === 'number' &&
        s.height > 0,
    )
    .slice(0, MAX_SAVED_SIGNATURES)
    .map((s) => ({ id: s.id, name: s.name, data: s.data, width: s.width, height: s.height }));
}

/** Stores the saved signatures; more than 20 are refused. */
export function writeSavedSignatures(list: SavedSignature[], store: KeyValueStore | null = pageStorage()): void {
  if (list.length > MAX_SAVED_SIGNATURES) throw new Error('You can save up to 20 signatures.');
  writeStoredValue(STORAGE_KEYS.signatures, list, store);
}

// ---- e-mail signatures -------------------------------------------------------------------------

export interface EmailSignature {
  id: string;
  name: string;
  text: string;
  image?: { mime: 'image/png' | 'image/jpeg'; data: string };
  imageOffset?: number;
}

/**
 * The e-mail signatures: the stored list (a value that is not a list reads as empty); when the key
 * is absent, the legacy plain text as one signature.
 */
export function readEmailSignatures(store: KeyValueStore | null = pageStorage()): EmailSignature[] {
  const text = readStoredText(STORAGE_KEYS.emailSignatures, store);
  if (text === null) {
    const legacy = readStoredText(STORAGE_KEYS.legacyEmailSignature, store);
    return legacy ? [{ id: 'legacy', name: 'Signature', text: legacy }] : [];
  }
  const v = readStoredValue(STORAGE_KEYS.emailSignatures, [], store);
  if (!Array.isArray(v)) return [];
  const out: EmailSignature[] = [];
  for (const s of v) {
    if (!isPlainObject(s) || typeof s.id !== 'string' || typeof s.name !== 'string' || typeof s.text !== 'string') continue;
    const sig: EmailSignature = { id: s.id, name: s.name, text: s.text };
    const img = s.image;
    if (isPlainObject(img) && (img.mime === 'image/png' || img.mime === 'image/jpeg') && typeof img.data === 'string') {
      sig.image = { mime: img.mime, data: img.data };
      if (typeof s.imageOffset === 'number' && Number.isInteger(s.imageOffset) && s.imageOffset >= 0) sig.imageOffset = s.imageOffset;
    }
    out.push(sig);
  }
  return out;
}

/** Stores the e-mail signatures; a refusal is reported with the screen's own message. */
export function writeEmailSignatures(list: EmailSignature[], store: KeyValueStore | null = pageStorage()): void {
  try {
    writeStoredValue(STORAGE_KEYS.emailSignatures, list, store);
  } catch {
    throw new Error('Could not save signatures. Remove an unused signature or choose a smaller image.');
  }
}
