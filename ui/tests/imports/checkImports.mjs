// Checks the page's import graph: which folder may import which, and that no module reaches
// itself again through static imports. Run as a script it checks ui/ and exits 1 on a problem.
//
// Folders of ui/ and what they may import:
//   foundation, i18n, styles, document  (the foundations)  -> foundations only, and i18n (the
//                                                   lowest of them) never foundation
//   catalogue                                   -> foundations and screens
//   app                                         -> everything
//   any other folder (a screen)                 -> foundations and other screens; never app or
//                                                  catalogue, and never a screen that imports it
// A screen's translation rows ("translationRows.ts") import foundations only; the translation table
// (a foundation) gathers them.
// Imports are the relative specifiers of import/export declarations, import() calls and
// import.meta.glob patterns. Cycles are searched among static imports only: a module loaded with
// import() runs after its importer has finished, so such a loop cannot see half-made modules.

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import ts from 'typescript';

export const FOUNDATIONS = new Set(['foundation', 'i18n', 'styles', 'document']);
const NOT_CHECKED = new Set(['node_modules', 'dist', 'public', 'tests']);
const SOURCE = /\.(ts|tsx|mjs|js)$/;
const RESOLVED_EXTENSIONS = ['', '.ts', '.tsx', '.mjs', '.js', '/index.ts', '/index.tsx'];

/** The kind of a top-level folder: 'foundation', 'catalogue', 'app' or 'screen'. */
export function folderKind(folder) {
  if (FOUNDATIONS.has(folder)) return 'foundation';
  if (folder === 'catalogue' || folder === 'app') return folder;
  return 'screen';
}

function listFiles(root) {
  const out = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = join(dir, entry.name);
      if (entry.isDirectory()) {
        if (dir === root && NOT_CHECKED.has(entry.name)) continue;
        if (entry.name === 'node_modules') continue;
        walk(full);
      } else if (dir !== root) {
        out.push(relative(root, full).split(sep).join('/'));
      }
    }
  };
  walk(root);
  return out.sort();
}

function globToRegExp(pattern) {
  let source = '';
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    if (c === '*' && pattern[i + 1] === '*') {
      source += pattern[i + 2] === '/' ? '(?:.*/)?' : '.*';
      i += pattern[i + 2] === '/' ? 2 : 1;
    } else if (c === '*') source += '[^/]*';
    else if (c === '?') source += '[^/]';
    else source += c.replace(/[.+^${}()|[\]\\]/g, '\\$&');
  }
  return new RegExp(`^${source}$`);
}

/** The files of `files` (paths relative to root) that a module's import.meta.glob patterns name. */
function globMatches(fromFile, patterns, files) {
  const base = dirname(fromFile);
  const toRoot = (p) => join(base, p).split(sep).join('/');
  const include = patterns.filter((p) => !p.startsWith('!')).map((p) => globToRegExp(toRoot(p)));
  const exclude = patterns.filter((p) => p.startsWith('!')).map((p) => globToRegExp(toRoot(p.slice(1))));
  return files.filter((f) => include.some((re) => re.test(f)) && !exclude.some((re) => re.test(f)));
}

/** The import.meta.glob calls of a source: their patterns and whether they load eagerly. */
function globCalls(text) {
  const calls = [];
  const re = /import\.meta\.glob(?:<[^>]*>)?\(\s*(\[[^\]]*\]|'[^']*'|"[^"]*")\s*(,\s*\{[^}]*\})?/g;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    const patterns = [...m[1].matchAll(/'([^']*)'|"([^"]*)"/g)].map((p) => p[1] ?? p[2]);
    calls.push({ patterns, eager: /eager\s*:\s*true/.test(m[2] ?? '') });
  }
  return calls;
}

function resolveSpecifier(root, fromFile, specifier, known) {
  const clean = specifier.replace(/\?.*$/, '');
  const base = join(dirname(fromFile), clean).split(sep).join('/');
  for (const ext of RESOLVED_EXTENSIONS) {
    if (known.has(base + ext)) return base + ext;
  }
  try {
    if (statSync(join(root, base)).isFile()) return base;
  } catch {
    /* not a file of the page */
  }
  return null;
}

/**
 * The import graph of the page under `root`: for each checked file its static and dynamic imports
 * (paths relative to root).
 */
export function importGraph(root) {
  const files = listFiles(root);
  const sources = files.filter((f) => SOURCE.test(f));
  const known = new Set(files);
  const graph = new Map();
  for (const file of sources) {
    const text = readFileSync(join(root, file), 'utf8');
    const info = ts.preProcessFile(text, true, true);
    const staticImports = new Set();
    const dynamicImports = new Set();
    const dynamicSpecifiers = new Set(
      [...text.matchAll(/\bimport\(\s*['"]([^'"]+)['"]\s*\)/g)].map((m) => m[1]),
    );
    for (const ref of info.importedFiles) {
      if (!ref.fileName.startsWith('.')) continue;
      const target = resolveSpecifier(root, file, ref.fileName, known);
      if (!target) continue;
      // preProcessFile lists import() calls among the imports; a specifier that only ever
      // appears in import() is a dynamic import.
      const onlyDynamic =
        dynamicSpecifiers.has(ref.fileName) &&
        !new RegExp(`(?:from|import)\\s*['"]${ref.fileName.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}['"]`).test(text);
      (onlyDynamic ? dynamicImports : staticImports).add(target);
    }
    for (const call of globCalls(text)) {
      for (const target of globMatches(file, call.patterns, files)) {
        if (target !== file) (call.eager ? staticImports : dynamicImports).add(target);
      }
    }
    graph.set(file, { staticImports: [...staticImports].sort(), dynamicImports: [...dynamicImports].sort() });
  }
  return graph;
}

const folderOf = (file) => file.split('/')[0];
const ROWS_FILE = 'translationRows.ts';
const isRowsFile = (file) => file.split('/').pop() === ROWS_FILE;

function ruleBreak(from, to) {
  const a = folderKind(folderOf(from));
  const b = folderKind(folderOf(to));
  if (isRowsFile(from)) return b === 'foundation' ? null : `translation rows import ${b === 'screen' ? 'a screen' : `ui/${folderOf(to)}`}`;
  if (isRowsFile(to) && a === 'foundation') return null;
  if (a === 'foundation' && b !== 'foundation') return `a foundation imports ${b === 'screen' ? 'a screen' : `ui/${folderOf(to)}`}`;
  if (folderOf(from) === 'i18n' && folderOf(to) === 'foundation') return 'ui/i18n imports ui/foundation, which sits above it';
  if (a === 'screen' && (b === 'app' || b === 'catalogue')) return `a screen imports ui/${folderOf(to)}`;
  if (a === 'catalogue' && b === 'app') return 'the catalogue imports ui/app';
  return null;
}

/** The cycles among static imports: one list of files per strongly connected group. */
export function staticCycles(graph) {
  let counter = 0;
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const groups = [];
  const visit = (node) => {
    index.set(node, counter);
    low.set(node, counter);
    counter++;
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node)?.staticImports ?? []) {
      if (!graph.has(next)) continue;
      if (!index.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node), low.get(next)));
      } else if (onStack.has(next)) {
        low.set(node, Math.min(low.get(node), index.get(next)));
      }
    }
    if (low.get(node) === index.get(node)) {
      const group = [];
      let member;
      do {
        member = stack.pop();
        onStack.delete(member);
        group.push(member);
      } while (member !== node);
      const selfLoop = graph.get(node)?.staticImports.includes(node);
      if (group.length > 1 || selfLoop) groups.push(group.sort());
    }
  };
  for (const node of graph.keys()) if (!index.has(node)) visit(node);
  return groups;
}

/** One loop through a group of mutually importing files, as "a -> b -> a". */
function loopThrough(graph, group) {
  const members = new Set(group);
  const start = group[0];
  const path = [start];
  const seen = new Set([start]);
  const walk = (node) => {
    for (const next of graph.get(node).staticImports) {
      if (next === start) return true;
      if (!members.has(next) || seen.has(next)) continue;
      seen.add(next);
      path.push(next);
      if (walk(next)) return true;
      path.pop();
    }
    return false;
  };
  walk(start);
  return [...path, start].join(' -> ');
}

/**
 * The pairs of screens that import each other (static or import()), each as one line naming an
 * import either way: screens depend on each other in one direction only.
 */
function mutualScreens(graph) {
  const between = new Map();
  for (const [file, { staticImports, dynamicImports }] of graph) {
    for (const target of [...staticImports, ...dynamicImports]) {
      const a = folderOf(file);
      const b = folderOf(target);
      if (a === b || folderKind(a) !== 'screen' || folderKind(b) !== 'screen') continue;
      const key = `${a}>${b}`;
      if (!between.has(key)) between.set(key, `${file} imports ${target}`);
    }
  }
  const lines = [];
  for (const [key, first] of between) {
    const [a, b] = key.split('>');
    const back = between.get(`${b}>${a}`);
    if (back && a < b) lines.push(`ui/${a} and ui/${b} import each other: ${first}; ${back}`);
  }
  return lines;
}

/** Every problem of the page under `root`, as readable lines; empty when the graph is sound. */
export function checkImports(root) {
  const graph = importGraph(root);
  const problems = [];
  for (const [file, { staticImports, dynamicImports }] of graph) {
    for (const target of [...staticImports, ...dynamicImports]) {
      const broken = ruleBreak(file, target);
      if (broken) problems.push(`${file} imports ${target}: ${broken}`);
    }
  }
  problems.push(...mutualScreens(graph));
  for (const group of staticCycles(graph)) problems.push(`import cycle: ${loopThrough(graph, group)}`);
  return { files: graph.size, problems };
}

if (process.argv[1] && pathToFileURL(resolve(process.argv[1])).href === import.meta.url) {
  const root = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '../..'));
  const { files, problems } = checkImports(root);
  for (const line of problems) console.log(line);
  console.log(`${files} modules checked, ${problems.length} problem(s)`);
  process.exit(problems.length === 0 && files > 0 ? 0 : 1);
}
