import { describe, expect, it } from 'vitest';
import { Combine } from 'lucide-react';
import type { ToolEntry } from '../foundation/toolEntry';
import { translate } from '../i18n/translate';
import { ribbonEntries, screenEntryFor, TOOL_CATALOGUE, TOOL_STRIPS, toolEntry } from './toolCatalogue';

const labels = (entries: readonly ToolEntry[]) => entries.map((e) => e.label);

describe('tool catalogue', () => {
  it('holds one entry per id, and an entry for every strip tool and every tool another opens', () => {
    const ids = TOOL_CATALOGUE.map((e) => e.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const strip of Object.values(TOOL_STRIPS)) for (const id of strip.defaultOrder) expect(toolEntry(id), id).toBeDefined();
    for (const entry of TOOL_CATALOGUE) if (entry.opens.kind === 'tool') expect(screenEntryFor(entry.id), entry.id).toBeDefined();
  });

  it.each([
    ['merge', 'Merge'],
    ['split', 'Split'],
    ['compress', 'Compress PDF'],
    ['reorder', 'Reorder'],
    ['lock', 'Lock PDF'],
    ['zipFile', 'ZipFile'],
    ['convert', 'JPG / PNG to PDF'],
    ['packZip', undefined],
    ['rotate', undefined],
    ['extract', undefined],
    ['unknown', undefined],
  ])('choosing %s opens the tools screen on %s', (id, screen) => {
    expect(screenEntryFor(id)?.label).toBe(screen);
  });

  it('lists the tools screen navigation, the converter menu and the ribbon groups in their order', () => {
    expect(labels(TOOL_CATALOGUE.filter((e) => e.hostNav))).toEqual(['Merge', 'Split', 'Compress PDF', 'Reorder', 'Lock PDF', 'ZipFile']);
    expect(labels(TOOL_CATALOGUE.filter((e) => e.converter === 'to'))).toEqual(['JPG / PNG to PDF', 'Word to PDF', 'Excel to PDF', 'PowerPoint to PDF', 'HTML to PDF']);
    expect(labels(TOOL_CATALOGUE.filter((e) => e.converter === 'from'))).toEqual(['PDF to JPG / PNG', 'PDF to Word', 'PDF to Excel', 'PDF to PowerPoint', 'PDF to PDF/A']);
    expect(labels(ribbonEntries('Pages', 'Pages & Documents'))).toEqual(['Merge', 'Split', 'Extract', 'Reorder', 'Delete Pages']);
    expect(labels(ribbonEntries('Files & Mail', 'ZIP'))).toEqual(['ZipFile']);
    // Every tool of the tools screen opens a screen of its own.
    for (const entry of TOOL_CATALOGUE.filter((e) => e.hostNav || e.converter)) expect(entry.opens.kind, entry.id).toBe('screen');
  });

  it('has Thai and Chinese text for every label', () => {
    for (const { label } of TOOL_CATALOGUE) {
      expect(translate(label, 'th'), label).not.toBe(label);
      expect(translate(label, 'zh'), label).not.toBe(label);
    }
  });

  it('finds no screen through entries that open each other', () => {
    const loop: ToolEntry[] = [
      { id: 'a', label: 'A', icon: Combine, opens: { kind: 'tool', id: 'b' }, needsDocument: false },
      { id: 'b', label: 'B', icon: Combine, opens: { kind: 'tool', id: 'a' }, needsDocument: false },
    ];
    expect(screenEntryFor('a', loop)).toBeUndefined();
  });
});
