// The viewer of the active tab as the rest of the window reaches it: the ribbon's zoom steps and
// zoom field, Ctrl+F, and Go to Page. The workspace registers itself while it is shown.

export interface ViewerControls {
  goPage(n: number): void;
  stepPage(delta: number): void;
  setZoom(z: number): void;
  stepZoom(direction: 1 | -1): void;
  openSearch(): void;
  closeSearch(): void;
}

let controls: ViewerControls | null = null;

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
