// The import check itself, on small page trees written for each case: it must name every folder
// rule broken and every static cycle, and pass a sound tree.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
// @ts-expect-error: a plain Node module without type declarations
import { checkImports } from './checkImports.mjs';

const trees: string[] = [];
afterEach(() => {
  for (const root of trees.splice(0)) rmSync(root, { recursive: true, force: true });
});

/** A page tree with the given files (path -> source) under a fresh folder. */
function tree(files: Record<string, string>): string {
  const root = mkdtempSync(join(tmpdir(), 'zarvo-imports-'));
  trees.push(root);
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

const sound = {
  'foundation/bridge.ts': "export const invoke = 1;\n",
  'foundation/Modal.tsx': "import { t } from '../i18n/translate';\nexport const Modal = t;\n",
  'i18n/translate.ts': "import type { Row } from './row';\nconst rows = import.meta.glob(['../*/**/translationRows.ts'], { eager: true });\nexport const t = rows;\n",
  'i18n/row.ts': 'export type Row = string;\n',
  'viewer/translationRows.ts': "import type { Row } from '../i18n/row';\nexport const rows: Row[] = [];\n",
  'document/loading.ts': "import { invoke } from '../foundation/bridge';\nexport const load = invoke;\n",
  'viewer/Workspace.tsx': "import { invoke } from '../foundation/bridge';\nimport { Modal } from '../foundation/Modal';\nimport { load } from '../document/loading';\nexport const W = [invoke, Modal, load];\n",
  'annotations/Overlay.tsx': "import { load } from '../document/loading';\nimport { W } from '../viewer/Workspace';\nexport const O = [load, W];\n",
  'tools/ToolHost.tsx': "import { W } from '../viewer/Workspace';\nexport const H = W;\n",
  'tools/split/SplitTool.tsx': "import { H } from '../ToolHost';\nexport default H;\n",
  'catalogue/tools.ts': "export const screen = () => import('../tools/split/SplitTool');\n",
  'app/MainApp.tsx': "import { screen } from '../catalogue/tools';\nimport { H } from '../tools/ToolHost';\nexport const App = [screen, H];\n",
  'tests/browser/helper.mjs': "import '../../app/MainApp';\n",
};

describe('import check', () => {
  it('passes a tree whose folders import only what they may', () => {
    expect(checkImports(tree(sound))).toEqual({ files: 12, problems: [] });
  });

  it.each([
    ['a screen imports the main window', { 'viewer/Workspace.tsx': "import { App } from '../app/MainApp';\nexport const W = App;\n" }, 'viewer/Workspace.tsx imports app/MainApp.tsx: a screen imports ui/app'],
    ['a screen imports the catalogue lazily', { 'tools/ToolHost.tsx': "export const H = () => import('../catalogue/tools');\n" }, 'tools/ToolHost.tsx imports catalogue/tools.ts: a screen imports ui/catalogue'],
    ['a foundation imports a screen, type only', { 'foundation/bridge.ts': "import type { W } from '../viewer/Workspace';\nexport const invoke = 1;\n" }, 'foundation/bridge.ts imports viewer/Workspace.tsx: a foundation imports a screen'],
    ['the translations import a foundation above them', { 'i18n/row.ts': "import type { invoke } from '../foundation/bridge';\nexport type Row = typeof invoke;\n" }, 'i18n/row.ts imports foundation/bridge.ts: ui/i18n imports ui/foundation, which sits above it'],
    ['a foundation imports the main window', { 'i18n/row.ts': "export * from '../app/MainApp';\n" }, 'i18n/row.ts imports app/MainApp.tsx: a foundation imports ui/app'],
    ['translation rows import their screen', { 'viewer/translationRows.ts': "import { W } from './Workspace';\nexport const rows = W;\n" }, 'viewer/translationRows.ts imports viewer/Workspace.tsx: translation rows import a screen'],
    ['the document services import a screen', { 'document/loading.ts': "import { W } from '../viewer/Workspace';\nexport const load = W;\n" }, 'document/loading.ts imports viewer/Workspace.tsx: a foundation imports a screen'],
    ['two screens import each other, one way lazily', { 'viewer/Stage.tsx': "export const overlay = () => import('../annotations/Overlay');\n" }, 'ui/annotations and ui/viewer import each other: annotations/Overlay.tsx imports viewer/Workspace.tsx; viewer/Stage.tsx imports annotations/Overlay.tsx'],
    ['the catalogue imports the main window', { 'catalogue/tools.ts': "import '../app/MainApp';\n" }, 'catalogue/tools.ts imports app/MainApp.tsx: the catalogue imports ui/app'],
  ])('names the broken rule when %s', (_, changes, problem) => {
    expect(checkImports(tree({ ...sound, ...changes })).problems).toContain(problem);
  });

  it.each([
    ['between two folders', { 'viewer/Workspace.tsx': "import { H } from '../tools/ToolHost';\nexport const W = H;\n" }, 'import cycle: tools/ToolHost.tsx -> viewer/Workspace.tsx -> tools/ToolHost.tsx'],
    ['of type imports', { 'i18n/row.ts': "import type { t } from './translate';\nexport type Row = typeof t;\n" }, 'import cycle: i18n/row.ts -> i18n/translate.ts -> i18n/row.ts'],
    ['through an eagerly gathered file', { 'viewer/translationRows.ts': "import { t } from '../i18n/translate';\nexport const rows = t;\n" }, 'import cycle: i18n/translate.ts -> viewer/translationRows.ts -> i18n/translate.ts'],
    ['of a module with itself', { 'foundation/bridge.ts': "import './bridge';\nexport const invoke = 1;\n" }, 'import cycle: foundation/bridge.ts -> foundation/bridge.ts'],
  ])('finds a cycle %s', (_, changes, problem) => {
    expect(checkImports(tree({ ...sound, ...changes })).problems).toContain(problem);
  });

  it('lets a module loaded with import() import its loader', () => {
    const root = tree({ ...sound, 'tools/ToolHost.tsx': "import { W } from '../viewer/Workspace';\nexport const H = W;\nexport const open = () => import('./split/SplitTool');\n" });
    expect(checkImports(root).problems).toEqual([]);
  });
});
