import { describe, expect, it } from 'vitest';
import { applyCapabilities, choosePrinter, layoutKey } from './printerChoice';
import { defaultPrintSettings, type PrinterCapabilities } from './printTypes';

const printers = [
  { name: 'Alpha', isDefault: false, status: 'ready' },
  { name: 'Beta', isDefault: true, status: 'offline' },
];

describe('choosePrinter', () => {
  it.each([
    ['Alpha', printers, 'Alpha'],
    ['Gone', printers, 'Beta'],
    ['', printers, 'Beta'],
    ['Gone', [printers[0]], 'Alpha'],
    ['Alpha', [], ''],
  ])('%j from the list', (current, list, expected) => {
    expect(choosePrinter(current, list)).toBe(expected);
  });
});

const caps: PrinterCapabilities = {
  papers: [
    { id: 9, name: 'A4', widthMm: 210, heightMm: 297 },
    { id: 1, name: 'Letter', widthMm: 215.9, heightMm: 279.4 },
  ],
  trays: [{ id: 257, name: 'Tray 1' }],
  color: true,
  duplex: true,
  defaultPaper: 1,
  defaultLandscape: true,
  defaultColor: true,
  defaultDuplex: 2,
  defaultTray: 257,
};

describe('applyCapabilities', () => {
  const base = { ...defaultPrintSettings, printer: 'Beta', copies: 3 };
  it('takes the printer defaults it declares', () => {
    expect(applyCapabilities(base, caps)).toEqual({ ...base, paper: 1, landscape: true, color: true, duplex: 2, tray: 257 });
  });
  it.each([
    ['an unknown default paper gives the first paper', { defaultPaper: 5 }, { paper: 9 }],
    ['no papers gives 0', { papers: [], defaultPaper: 5 }, { paper: 0 }],
    ['no colour support prints grey', { color: false }, { color: false }],
    ['colour off by default', { defaultColor: false }, { color: false }],
    ['no duplex support is one-sided', { duplex: false }, { duplex: 1 }],
    ['an unknown default tray is the printer default', { defaultTray: 999 }, { tray: null }],
    ['no default tray', { defaultTray: null }, { tray: null }],
  ])('%s', (_name, change, expected) => {
    expect(applyCapabilities(base, { ...caps, ...change })).toMatchObject(expected);
  });
});

describe('layoutKey', () => {
  it('changes with the six values the sheet depends on and nothing else', () => {
    const base = layoutKey(defaultPrintSettings);
    for (const change of [{ printer: 'x' }, { paper: 1 }, { landscape: true }, { color: false }, { duplex: 2 }, { tray: 3 }]) {
      expect(layoutKey({ ...defaultPrintSettings, ...change })).not.toBe(base);
    }
    for (const change of [{ copies: 4 }, { scale: 'actual' as const }, { pages: [2] }, { resolutionDpi: 600 }]) {
      expect(layoutKey({ ...defaultPrintSettings, ...change })).toBe(base);
    }
  });
});
