import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { DocumentTab } from '../../foundation/documentTypes';
import type { FlattenAnswer } from './FlattenQuestion';

// The byte steps are replaced by markers, so that the test sees which step ran on which bytes.
const steps: string[] = [];
const tag = (bytes: Uint8Array, step: string) => {
  steps.push(step);
  return new TextEncoder().encode(`${new TextDecoder().decode(bytes)}+${step}`);
};
const invoke = vi.fn();
vi.mock('../../foundation/bridge', () => ({ invoke: (...args: unknown[]) => invoke(...args) }));
vi.mock('../applyEdits', () => ({ applyEdits: async (tab: DocumentTab) => (tab.edits ? tag(tab.bytes, 'edits') : tab.bytes) }));
vi.mock('../annotationStore', () => ({ hasAppAnnotations: async (bytes: Uint8Array) => new TextDecoder().decode(bytes).includes('marked') }));
vi.mock('../flatten', () => ({ flattenAnnotations: async (bytes: Uint8Array) => tag(bytes, 'flat') }));
vi.mock('../encryptPdf', () => ({ encryptPdf: async (bytes: Uint8Array, password: string) => tag(bytes, `encrypted(${password})`) }));
vi.mock('../../document/loading', () => ({
  applyViewRotation: async (bytes: Uint8Array, rotation: number) => (rotation ? tag(bytes, `turned(${rotation})`) : bytes.slice()),
  loadPdfDocument: async (bytes: Uint8Array) => ({ numPages: 2, source: new TextDecoder().decode(bytes) }),
}));

const { saveDocument } = await import('./saveDocument');

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

function tab(id: string, overrides: Partial<DocumentTab> = {}): DocumentTab {
  return {
    id,
    name: `${id}.pdf`,
    pdf: { numPages: 3 } as unknown as DocumentTab['pdf'],
    bytes: new TextEncoder().encode(id),
    page: 3,
    zoom: 1.5,
    mode: 'manual',
    layout: 'single',
    rotation: 0,
    undoStack: [{ bytes: new Uint8Array(), edits: undefined }],
    redoStack: [],
    modified: true,
    ...overrides,
  };
}

function environment(tabs: DocumentTab[], answer: FlattenAnswer = 'no', active = tabs[0]?.id ?? '') {
  const state = { tabs, active, busy: false, messages: [] as string[], released: [] as unknown[], recent: [] as unknown[], cleared: 0, asked: 0 };
  const env = {
    windows: true,
    drafting: () => false,
    tabs: () => state.tabs,
    activeId: () => state.active,
    setTabs: (update: (list: DocumentTab[]) => DocumentTab[]) => (state.tabs = update(state.tabs)),
    setActive: (id: string) => (state.active = id),
    take: () => (state.busy ? false : (state.busy = true)),
    release: () => (state.busy = false),
    askFlatten: async () => {
      state.asked++;
      return answer;
    },
    clearSelection: () => state.cleared++,
    releaseDocument: (pdf: unknown) => state.released.push(pdf),
    touchRecent: (entry: unknown) => state.recent.push(entry),
    announce: (m: string) => state.messages.push(m),
    failureText: (e: unknown) => (e instanceof Error ? `Error: ${e.message}` : String(e)),
  };
  return { env, state };
}

beforeEach(() => {
  steps.length = 0;
  invoke.mockReset();
});

describe('saveDocument', () => {
  it('writes edits, flattening, view rotation and encryption in that order, and the tab keeps the plain bytes', async () => {
    const t = tab('doc', { path: 'C:\\Docs\\Doc.pdf', edits: { 1: [{ id: 'a' } as never] }, rotation: 90, openPassword: 'pw' });
    const { env, state } = environment([t], 'yes');
    invoke.mockResolvedValue(null);
    const id = await saveDocument(env, false);
    expect(id).toBe('doc');
    expect(steps).toEqual(['edits', 'flat', 'turned(90)', 'encrypted(pw)']);
    const [name, args] = invoke.mock.calls[0];
    expect(name).toBe('save_pdf_path');
    expect(args.path).toBe('C:\\Docs\\Doc.pdf');
    expect(text(args.bytes)).toBe('doc+edits+flat+turned(90)+encrypted(pw)');
    const saved = state.tabs[0];
    expect(text(saved.bytes)).toBe('doc+edits+flat+turned(90)');
    expect(saved).toMatchObject({ id: 'doc', name: 'Doc.pdf', rotation: 0, modified: false, edits: undefined, undoStack: [], redoStack: [], page: 2, zoom: 1.5, openPassword: 'pw' });
    expect(state.cleared).toBe(1);
    expect(state.messages).toEqual(['Saved: C:\\Docs\\Doc.pdf']);
    expect(state.busy).toBe(false);
  });

  it('asks nothing for a document without marks, and asks for marks already in the file', async () => {
    const plain = environment([tab('doc', { path: '/d/doc.pdf' })]);
    invoke.mockResolvedValue(null);
    await saveDocument(plain.env);
    expect(plain.state.asked).toBe(0);
    const marked = environment([tab('marked', { path: '/d/marked.pdf' })]);
    await saveDocument(marked.env);
    expect(marked.state.asked).toBe(1);
  });

  it('changes and shows nothing when the flatten question or the save dialog is cancelled', async () => {
    const asked = environment([tab('marked', { path: '/d/m.pdf' })], 'cancel');
    expect(await saveDocument(asked.env)).toBeUndefined();
    expect(invoke).not.toHaveBeenCalled();
    const dialog = environment([tab('doc', { path: '/d/doc.pdf' })]);
    invoke.mockResolvedValue(null);
    expect(await saveDocument(dialog.env, true)).toBeUndefined();
    for (const { state } of [asked, dialog]) {
      expect(state.messages).toEqual([]);
      expect(state.tabs[0].modified).toBe(true);
      expect(state.busy).toBe(false);
    }
  });

  it('saves a tab without a path through Save As and gives it the id of its file', async () => {
    const other = tab('file:c:/out/new.pdf', { path: 'C:/Out/New.pdf', modified: false });
    const { env, state } = environment([tab('browser:x'), other]);
    invoke.mockResolvedValue('C:\\Out\\New.pdf');
    const id = await saveDocument(env);
    expect(invoke.mock.calls[0][0]).toBe('save_pdf_as');
    expect(invoke.mock.calls[0][1]).toMatchObject({ suggestedName: 'browser:x.pdf', protectedPaths: [] });
    expect(id).toBe('file:c:/out/new.pdf');
    expect(state.tabs.map((t) => t.id)).toEqual(['file:c:/out/new.pdf']);
    expect(state.active).toBe('file:c:/out/new.pdf');
    expect(state.messages).toEqual(['Saved: C:\\Out\\New.pdf']);
    expect(state.recent).toEqual([{ path: 'C:\\Out\\New.pdf', name: 'New.pdf' }]);
  });

  it('Save As onto a clean tab that holds the path replaces that tab; the source keeps its changes', async () => {
    const source = tab('file:/a.pdf', { path: '/a.pdf' });
    const holder = tab('file:/b.pdf', { path: '/b.pdf', modified: false, page: 1, zoom: 3 });
    const busyOther = tab('file:/c.pdf', { path: '/c.pdf', modified: false, rotation: 90 });
    const { env, state } = environment([source, holder, busyOther]);
    invoke.mockResolvedValue('/B.pdf');
    const id = await saveDocument(env, true);
    expect(invoke.mock.calls[0][1].protectedPaths).toEqual(['/c.pdf']);
    expect(id).toBe('file:/b.pdf');
    expect(state.tabs[0]).toBe(source);
    expect(state.tabs[1]).toMatchObject({ id: 'file:/b.pdf', path: '/B.pdf', page: 1, zoom: 3, modified: false });
    expect(text(state.tabs[1].bytes)).toBe('file:/a.pdf');
    expect(state.active).toBe('file:/b.pdf');
    expect(state.messages).toEqual(['Saved as: /B.pdf']);
  });

  it('Save As to a new path adds the saved document as a new active tab', async () => {
    const { env, state } = environment([tab('file:/a.pdf', { path: '/a.pdf' })]);
    invoke.mockResolvedValue('/new.pdf');
    const id = await saveDocument(env, true);
    expect(state.tabs.map((t) => t.id)).toEqual(['file:/a.pdf', 'file:/new.pdf']);
    expect(state.tabs[0].modified).toBe(true);
    expect(state.active).toBe(id);
  });

  it('reports a back-end refusal and a page failure with their prefixes and leaves the tab as it was', async () => {
    const saving = environment([tab('doc', { path: '/d.pdf' })]);
    invoke.mockRejectedValue('Unable to write file: Permission denied (os error 13)');
    expect(await saveDocument(saving.env)).toBeUndefined();
    expect(saving.state.messages).toEqual(['Save failed: Unable to write file: Permission denied (os error 13)']);
    const savingAs = environment([tab('doc', { path: '/d.pdf', openPassword: 'pw' })]);
    invoke.mockRejectedValue(new Error('Cancelled'));
    await saveDocument(savingAs.env, true);
    expect(savingAs.state.messages).toEqual(['Save As failed: Error: Cancelled']);
    expect(savingAs.state.tabs[0].modified).toBe(true);
    expect(savingAs.state.busy).toBe(false);
  });

  it('refuses while an edit dialog is open or another operation runs', async () => {
    const { env, state } = environment([tab('doc', { path: '/d.pdf' })]);
    expect(await saveDocument({ ...env, drafting: () => true })).toBeUndefined();
    expect(state.messages).toEqual(['Apply or cancel the annotation before saving.']);
    state.busy = true;
    expect(await saveDocument(env)).toBeUndefined();
    expect(invoke).not.toHaveBeenCalled();
  });
});
