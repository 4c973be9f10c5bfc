// Paths as the page compares them, and the ids of document tabs.

/** True when the page runs on Windows, where file names ignore case and "\" separates folders. */
export function isWindowsPlatform(): boolean {
  if (typeof navigator === 'undefined') return false;
  const platform = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData?.platform ?? navigator.platform ?? '';
  return /^win/i.test(platform);
}

/**
 * The form in which two paths are equal exactly when they name the same file: on Windows every
 * backslash becomes "/" and the text is lower-cased, since Windows file names ignore case; elsewhere
 * the path stays as it is, since "A.pdf" and "a.pdf" (or a name holding a backslash) are other files.
 */
export function normalisePath(path: string, windows: boolean = isWindowsPlatform()): string {
  return windows ? path.replace(/\\/g, '/').toLowerCase() : path;
}

/** True when two paths name the same file by the platform's rule. */
export function samePath(a: string, b: string, windows: boolean = isWindowsPlatform()): boolean {
  return normalisePath(a, windows) === normalisePath(b, windows);
}

/** The last segment of a path (the file name), or the fallback when there is none. */
export function fileNameOf(path: string, fallback = 'Document.pdf', windows: boolean = isWindowsPlatform()): string {
  const parts = (windows ? path.replace(/\\/g, '/') : path).split('/');
  const last = parts[parts.length - 1] ?? '';
  return last === '' ? fallback : last;
}

/** True when the name ends with ".pdf" in any case. */
export function isPdfName(name: string): boolean {
  return /\.pdf$/i.test(name);
}

/** Id of a tab whose document belongs to a file. */
export function fileTabId(path: string, windows: boolean = isWindowsPlatform()): string {
  return 'file:' + normalisePath(path, windows);
}

/** Id of a tab made from a browser file object. */
export function browserTabId(file: { name: string; size: number; lastModified: number }): string {
  return `browser:${file.name}:${file.size}:${file.lastModified}`;
}

/** Id of a tab holding a page extracted from another tab. */
export function extractTabId(sourceId: string, now: number = Date.now()): string {
  return `extract:${now}:${sourceId}`;
}
