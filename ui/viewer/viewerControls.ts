// The viewer of the active tab as the rest of the window reaches it: the ribbon's zoom steps and
// zoom field, Ctrl+F, and Go to Page. The workspace registers itself while it is shown.

import { useSyncExternalStore } from 'react';

export interface ViewerControls {
  goPage(n: number): void;
  stepPage(delta: number): void;
  setZoom(z: number): void;
  stepZoom(direction: 1 | -1): void;
  openSearch(): void;
  closeSearch(): void;
}

export interface ViewerStatus {
  /** The scale pages are shown at now (for mode "width", the current page's fit scale when known). */
  scale: number;
}

let controls: ViewerControls | null = null;
let status: ViewerStatus = { scale: 1 };
const listeners = new Set<() => void>();

export function registerViewer(next: ViewerControls): () => void {
  controls = next;
  return () => {
    if (controls === next) controls = null;
  };
}

/** The shown viewer's controls, or null when no document is shown. */
export function viewerControls(): ViewerControls | null {
  return controls;
}

export function publishViewerStatus(next: ViewerStatus): void {
  if (next.scale === status.scale) return;
  status = next;
  for (const l of Array.from(listeners)) l();
}

export function useViewerStatus(): ViewerStatus {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => status,
  );
}
