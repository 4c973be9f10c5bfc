// Every screen's own translation rows reach the table, wherever in its folder the file lies.

import { readdirSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { translationTable } from './translate';

const ui = fileURLToPath(new URL('..', import.meta.url));

function rowsFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (entry.isDirectory()) return ['node_modules', 'dist', 'tests'].includes(entry.name) ? [] : rowsFiles(join(dir, entry.name));
    return entry.name === 'translationRows.ts' ? [join(dir, entry.name)] : [];
  });
}

describe('screen translation rows', () => {
  const files = rowsFiles(ui);

  it('are found in the screen folders', () => {
    expect(files.map((f) => relative(ui, f))).toContain(join('annotations', 'translationRows.ts'));
  });

  it.each(files.map((f) => [relative(ui, f), f]))('%s: its rows are complete and in the table', async (_, file) => {
    const { rows } = (await import(/* @vite-ignore */ file)) as { rows?: unknown };
    expect(Array.isArray(rows)).toBe(true);
    for (const row of rows as string[][]) {
      expect(row).toHaveLength(3);
      expect(row.every((text) => typeof text === 'string' && text !== '')).toBe(true);
      expect(translationTable.has(row[0]), row[0]).toBe(true);
    }
  });
});
