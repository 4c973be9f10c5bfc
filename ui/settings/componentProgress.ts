// How the component dialog shows the office component's setup progress.

import type { ComponentProgress } from './updateTypes';

const MIB = 1048576;

/** The spinner's text for a phase that is not "ready". */
export function componentPhaseText(phase: string): string {
  if (phase === 'installing') return 'Installing LibreOffice…';
  if (phase === 'verifying') return 'Verifying download…';
  if (phase === 'checking') return 'Checking components…';
  return 'Downloading LibreOffice…';
}

/** The progress bar's value in percent (capped at 100), or null when the size is not known. */
export function downloadPercent(progress: ComponentProgress): number | null {
  if (typeof progress.total !== 'number' || !(progress.total > 0)) return null;
  return Math.min(100, Math.round((progress.downloaded / progress.total) * 100));
}

/** "12 MB" or "12 MB / 300 MB": sizes in MiB, rounded. */
export function downloadSizeText(progress: ComponentProgress): string {
  const done = `${Math.round(progress.downloaded / MIB)} MB`;
  return typeof progress.total === 'number' ? `${done} / ${Math.round(progress.total / MIB)} MB` : done;
}
