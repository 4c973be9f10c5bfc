import { describe, expect, it } from 'vitest';
import { componentPhaseText, downloadPercent, downloadSizeText } from './componentProgress';
import { inSectionOrder } from './sectionOrder';

describe('component progress', () => {
  it('shows the downloaded share and sizes in MiB', () => {
    const MIB = 1048576;
    const table: Array<[number, number | null, number | null, string]> = [
      [0, null, null, '0 MB'],
      [5 * MIB, null, null, '5 MB'],
      [0, 300 * MIB, 0, '0 MB / 300 MB'],
      [150 * MIB, 300 * MIB, 50, '150 MB / 300 MB'],
      [1.6 * MIB, 3 * MIB, 53, '2 MB / 3 MB'],
      [400 * MIB, 300 * MIB, 100, '400 MB / 300 MB'],
      [10, 0, null, '0 MB / 0 MB'],
    ];
    for (const [downloaded, total, percent, text] of table) {
      const p = { phase: 'downloading', downloaded, total };
      expect(downloadPercent(p)).toBe(percent);
      expect(downloadSizeText(p)).toBe(text);
    }
  });

  it('names each working phase', () => {
    expect(['installing', 'verifying', 'checking', 'downloading'].map(componentPhaseText)).toEqual([
      'Installing LibreOffice…',
      'Verifying download…',
      'Checking components…',
      'Downloading LibreOffice…',
    ]);
  });
});

describe('section order', () => {
  it('lists the sections in the dialog order whichever file contributed them first', () => {
    const entries = ['maintenance', 'preferences', 'cloud', 'options', 'system', 'email'].map((id) => ({ id }) as { id: never });
    expect(inSectionOrder(entries).map((e) => e.id)).toEqual(['preferences', 'options', 'system', 'email', 'cloud', 'maintenance']);
  });
});
