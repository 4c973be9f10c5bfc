// Choosing a printer from a fresh list, and the settings a printer's capabilities give.

import type { PrinterCapabilities, PrinterInfo, Settings } from './printTypes';

/** Keeps the chosen printer while it is listed, else the default one, else the first, else none. */
export function choosePrinter(current: string, printers: readonly PrinterInfo[]): string {
  if (current && printers.some((p) => p.name === current)) return current;
  const fallback = printers.find((p) => p.isDefault) ?? printers[0];
  return fallback ? fallback.name : '';
}

/** The settings after a printer's capabilities arrive (also the answer of the properties dialog). */
export function applyCapabilities(settings: Settings, caps: PrinterCapabilities): Settings {
  const paper = caps.papers.some((p) => p.id === caps.defaultPaper) ? caps.defaultPaper : (caps.papers[0]?.id ?? 0);
  return {
    ...settings,
    paper,
    landscape: caps.defaultLandscape,
    color: caps.color && caps.defaultColor,
    duplex: caps.duplex ? caps.defaultDuplex : 1,
    tray: caps.defaultTray !== null && caps.trays.some((t) => t.id === caps.defaultTray) ? caps.defaultTray : null,
  };
}

/** The values a sheet layout is measured for; a layout counts only while its key is current. */
export function layoutKey(s: Settings): string {
  return JSON.stringify([s.printer, s.paper, s.landscape, s.color, s.duplex, s.tray]);
}
