// Where the history table's tooltip stands: as wide as the window allows up to 360 px, aligned
// with its element and kept 12 px inside the window, above the element in the window's lower half
// and below it otherwise.

export interface TooltipPlace {
  left: number;
  width: number;
  /** Distance of the tooltip's top from the window's top, when it stands below the element. */
  top?: number;
  /** Distance of the tooltip's bottom from the window's bottom, when it stands above the element. */
  bottom?: number;
}

export function placeTooltip(element: { left: number; top: number; bottom: number }, window: { width: number; height: number }): TooltipPlace {
  const width = Math.min(360, window.width - 24);
  const left = Math.max(12, Math.min(element.left, window.width - width - 12));
  if (element.top > window.height / 2) return { left, width, bottom: window.height - element.top + 6 };
  return { left, width, top: element.bottom + 6 };
}
