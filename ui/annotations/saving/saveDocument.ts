// Saving a document tab: its edits written in, the marks flattened when the user asks for it, the
// view rotation written into the pages, the document encrypted again when it was opened with a
// password, and the bytes handed to the back-end; afterwards the tab shows the saved document as its
// new clean state.

import { invoke } from '../../foundation/bridge';
import { hasPendingChanges, type DocumentTab } from '../../foundation/documentTypes';
import { fileNameOf, fileTabId, normalisePath } from '../../foundation/paths';
import { applyViewRotation, loadPdfDocument } from '../../document/loading';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { hasAppAnnotations } from '../annotationStore';
import { applyEdits } from '../applyEdits';
import { flattenAnnotations } from '../flatten';
import { protectAsOpened } from '../keptProtection';
import { hasEditRecords } from '../../document/records/model';
import type { FlattenAnswer } from './FlattenQuestion';

/** What saving needs of the main window. */
export interface SaveEnvironment {
  windows: boolean;
  /** The editor's draft flag: an edit dialog is open. */
  drafting: () => boolean;
  tabs: () => DocumentTab[];
  activeId: () => string;
  setTabs: (update: (list: DocumentTab[]) => DocumentTab[]) => void;
  setActive: (id: string) => void;
  /** Takes the operation lock and the busy flag; false when either is held. */
  take: () => boolean;
  release: () => void;
  askFlatten: () => Promise<FlattenAnswer>;
  clearSelection: () => void;
  releaseDocument: (pdf: PDFDocumentProxy) => void;
  touchRecent: (entry: { path: string; name: string }) => void;
  announce: (text: string) => void;
  /** A failure as shown after a prefix: a page error as "Error: " + message, a back-end text unchanged. */
  failureText: (reason: unknown) => string;
}

const never = new AbortController().signal;

/** Saves a tab (the active one by default); answers the id of the tab that now holds the file. */
export async function saveDocument(env: SaveEnvironment, saveAs = false, tabId?: string): Promise<string | undefined> {
  if (env.drafting()) {
    env.announce('Apply or cancel the annotation before saving.');
    return undefined;
  }
  const start = env.tabs().find((t) => t.id === (tabId ?? env.activeId()));
  if (!start || !env.take()) return undefined;
  const before = new Map(env.tabs().map((t) => [t.id, { bytes: t.bytes, edits: t.edits, rotation: t.rotation }]));
  const changed = (t: DocumentTab) => {
    const b = before.get(t.id);
    return !b || b.bytes !== t.bytes || b.edits !== t.edits || b.rotation !== t.rotation;
  };
  try {
    const withEdits = await applyEdits(start);
    let flatten = false;
    // A file pdf-lib cannot read holds no marks of ours: its bytes are saved as they are.
    if (hasEditRecords(start.edits) || (await hasAppAnnotations(withEdits).catch(() => false))) {
      const answer = await env.askFlatten();
      if (answer === 'cancel') return undefined;
      flatten = answer === 'yes';
    }
    const flat = flatten ? await flattenAnnotations(withEdits) : withEdits;
    const plain = await applyViewRotation(flat, start.rotation);
    // A file opened with a password is encrypted again with it; a file that only had an owner
    // password gets one again (a new random one) with the permissions it had.
    const written = await protectAsOpened(plain, start, never);
    const protectedPaths = env
      .tabs()
      .filter((t) => t.id !== start.id && t.path && hasPendingChanges(t))
      .map((t) => t.path!);

    const firstSave = !start.path;
    let savedPath: string;
    if (saveAs || firstSave) {
      const answer = await invoke<string | null>('save_pdf_as', { suggestedName: start.name, bytes: written, protectedPaths });
      if (typeof answer !== 'string' || answer === '') return undefined;
      savedPath = answer;
    } else {
      await invoke('save_pdf_path', { path: start.path, bytes: written });
      savedPath = start.path!;
    }
    if (saveAs || flatten) env.clearSelection();

    const pdf = await loadPdfDocument(plain);
    const savedKey = normalisePath(savedPath, env.windows);
    const holds = (t: DocumentTab) => t.path !== undefined && normalisePath(t.path, env.windows) === savedKey;
    const holder = env.tabs().find((t) => holds(t) && !(firstSave && t.id === start.id));
    const newId = firstSave || (saveAs && !holder) ? fileTabId(savedPath, env.windows) : holder ? holder.id : start.id;
    const name = fileNameOf(savedPath, 'Document.pdf', env.windows);
    const stateFor = (keep: DocumentTab): DocumentTab => ({
      ...start,
      id: newId,
      name,
      path: savedPath,
      bytes: plain,
      sealed: written !== plain ? { plain, file: written } : undefined,
      pdf,
      edits: undefined,
      rotation: 0,
      modified: false,
      deciding: undefined,
      undoStack: [],
      redoStack: [],
      page: Math.min(Math.max(1, keep.page), pdf.numPages),
      zoom: keep.zoom,
      mode: keep.mode,
      layout: keep.layout,
    });

    let used = false;
    if (holder || firstSave) {
      const wasActive = env.activeId() === start.id;
      env.setTabs((list) => {
        let out = list;
        if (firstSave) out = out.filter((t) => t.id === start.id || !holds(t));
        return out.map((t) => {
          const target = firstSave ? t.id === start.id : holds(t);
          if (!target || changed(t)) return t;
          used = true;
          return stateFor(t);
        });
      });
      if (firstSave && wasActive && used) env.setActive(newId);
    } else if (saveAs) {
      env.setTabs((list) => [...list, stateFor(start)]);
      used = true;
    }
    if (!used) env.releaseDocument(pdf);
    if (saveAs && used) env.setActive(newId);
    env.touchRecent({ path: savedPath, name });
    env.announce((saveAs ? 'Saved as: ' : 'Saved: ') + savedPath);
    return newId;
  } catch (error) {
    env.announce((saveAs ? 'Save As failed: ' : 'Save failed: ') + env.failureText(error));
    return undefined;
  } finally {
    env.release();
  }
}
