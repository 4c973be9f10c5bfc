// Turning PDF bytes into a pdf.js document, with repair of damaged files, and the view-rotated byte
// form that every path uses when a document leaves its tab.

import { degrees, type PDFDocument } from 'pdf-lib';
import { documentReading, markPdfLibMade, runParseTask } from './parsing/runner';
import type { PageDecision } from './parsing/taskTypes';
import { loadForChange } from './loadForChange';
import { DamagedPdfError } from './readFailure';
import { startLoading, whileAlive, type PDFDocumentProxy, type WorkerChoice } from './pdfjs';
import { isTimeLimitError, secondsText, timeLimit, withinLimit } from './timeLimits';

/** A document as the workspace keeps it. */
export interface OpenedDocument {
  pdf: PDFDocumentProxy;
  /** The bytes the document was loaded from. */
  bytes: Uint8Array;
  /** The bytes are a repaired re-save of the input. */
  recovered: boolean;
  /** The open password the user typed, for encrypted input only. */
  openPassword?: string;
  /**
   * For a file that was encrypted with an owner password only (it opens without a prompt and is
   * held decrypted): the permissions it granted, as pdf.js's permission flags, so that saving
   * protects the file again with them.
   */
  ownerPermissions?: readonly number[];
  /** For a document that was decrypted on opening: the bytes as they came, still encrypted. */
  sealedBytes?: Uint8Array;
  /**
   * The pages are still to be decided (`decidePages`): the document is as pdf.js read it, which may
   * be shown meanwhile.
   */
  undecided?: true;
}

/**
 * Loads a copy of the bytes and reads page 1 as a check; a document whose page 1 fails is destroyed.
 * A page 1 that pdf.js made up because it could read no page of the tree (it stands for no object
 * of the file and shows blank) fails the check as unreadable. The worker is chosen as `choice` says
 * (the common one unless told). The loading has a time limit: past it, its worker is ended and the
 * loading fails with a TimeoutError.
 */
export async function loadPdfDocument(bytes: Uint8Array, choice: WorkerChoice = 'common'): Promise<PDFDocumentProxy> {
  const loading = startLoading(bytes, choice);
  const limit = timeLimit('loadMs');
  const late = `The document did not load within ${secondsText(limit)}.`;
  let pdf: PDFDocumentProxy;
  try {
    await loading.workerReady;
    pdf = await withinLimit(loading.task.promise, limit, late, () => loading.stop());
  } catch (error) {
    if (!isTimeLimitError(error)) loading.failed();
    loading.task.destroy().catch(() => {});
    throw error;
  }
  loading.adopt(pdf);
  try {
    const first = await withinLimit(whileAlive(pdf, pdf.getPage(1)), limit, late, () => loading.stop());
    if (first.ref === null) throw new DamagedPdfError();
  } catch (error) {
    pdf.destroy().catch(() => {});
    throw error;
  }
  return pdf;
}

/**
 * Re-saves a document with pdf-lib, tolerating invalid objects, without object streams. It runs in
 * the parse worker with its time limit, so a file that would keep pdf-lib busy cannot freeze the page.
 */
export async function recoverPdf(bytes: Uint8Array): Promise<Uint8Array> {
  return markPdfLibMade(await runParseTask('recover', bytes));
}

export function isPasswordError(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'PasswordException';
}

/**
 * Decrypts a document with its open password (empty for a file that has only an owner password);
 * the answer is not encrypted. Runs in the parse worker with its time limit.
 */
export async function decryptPdf(bytes: Uint8Array, password: string): Promise<Uint8Array> {
  return markPdfLibMade(await runParseTask('decrypt', bytes, password));
}

/**
 * A document that pdf.js opened without asking (no user password) may still be encrypted with an
 * owner password. Plain pdf-lib refuses such a file, so nothing could rotate, delete or save its
 * pages; it is decrypted with the empty password once here and the tab holds the plain bytes.
 * When decryption fails the document stays as pdf.js opened it (it can still be read).
 */
async function withoutOwnerEncryption(opened: OpenedDocument): Promise<OpenedDocument> {
  let permissions: number[] | null;
  try {
    permissions = await withinLimit(whileAlive(opened.pdf, opened.pdf.getPermissions()), timeLimit('loadMs'), 'The permissions did not load in time.');
  } catch {
    return opened;
  }
  if (permissions === null) return opened;
  let plain: Uint8Array;
  let pdf: PDFDocumentProxy;
  try {
    plain = await decryptPdf(opened.bytes, '');
    pdf = await loadPdfDocument(plain, opened.pdf);
  } catch (error) {
    console.warn('Unable to remove the owner password; the document stays read-only for page changes.', error);
    return opened;
  }
  await opened.pdf.destroy().catch(() => {});
  return { pdf, bytes: plain, recovered: opened.recovered, ownerPermissions: permissions, sealedBytes: opened.bytes };
}

/**
 * The pages of the bytes as the tree walk decides them: read through the cross-reference (only the
 * tree's objects), or, where that cannot be followed, from pdf-lib's reading of the whole file (the
 * reading the marks use too). Null when neither reads the file in time, and for an encrypted file,
 * whose decryption (`withoutOwnerEncryption`, or the password prompt's) walks and mends the tree.
 */
async function pageDecision(bytes: Uint8Array): Promise<PageDecision | null> {
  try {
    const quick = await runParseTask('pages', bytes);
    if (quick === 'encrypted') return null;
    if (quick) return quick;
  } catch (error) {
    if (isTimeLimitError(error)) return null;
  }
  try {
    const whole = await documentReading(bytes);
    return { pageCount: whole.pageCount, pageRefs: whole.pageRefs, damaged: whole.treeDamaged };
  } catch {
    return null;
  }
}

/** pdf.js's page object of a page, or null when it cannot read the page or made it up. */
async function shownPageRef(pdf: PDFDocumentProxy, page: number): Promise<[number, number] | null> {
  try {
    const { ref } = await whileAlive(pdf, pdf.getPage(page));
    return ref ? [ref.num, ref.gen] : null;
  } catch {
    return null;
  }
}

function sameRef(a: readonly [number, number] | null | undefined, b: readonly [number, number] | null | undefined): boolean {
  return !!a && !!b && a[0] === b[0] && a[1] === b[1];
}

/**
 * Decides the pages of a document pdf.js opened, once: when the tree walk finds the page tree
 * damaged (a loop, a node or page listed twice, a Count that lies, Kids that is no array) or finds
 * other pages than pdf.js shows, the answer is the repaired copy built over the walk's pages, so
 * that the viewer, the print window and every tool read the same pages in the same order. A sound
 * tree costs pdf.js one more page look-up, made while the walk runs; a file pdf-lib cannot read, or
 * whose repair fails, stays as pdf.js opened it. The document given is left as it is: a repaired
 * answer carries a document of its own.
 */
async function withDecidedPages(opened: OpenedDocument, decision: Promise<PageDecision | null>): Promise<OpenedDocument> {
  const { pdf, bytes } = opened;
  // pdf.js looks its first and last page up while the walk runs.
  const last = pdf.numPages;
  const shown = Promise.all([shownPageRef(pdf, 1), shownPageRef(pdf, last)]);
  const decided = await decision;
  if (!decided) return opened;
  const [first, final] = await shown;
  const agrees =
    !decided.damaged &&
    decided.pageCount === last &&
    sameRef(first, decided.pageRefs[0]) &&
    sameRef(final, decided.pageRefs[last - 1]);
  if (agrees) return opened;
  try {
    const repaired = await recoverPdf(bytes);
    const repairedPdf = await loadPdfDocument(repaired, 'own');
    return { ...opened, pdf: repairedPdf, bytes: repaired, recovered: true, sealedBytes: undefined };
  } catch (error) {
    console.warn('The page tree could not be repaired; the document stays as pdf.js reads it.', error);
    return opened;
  }
}

/**
 * The bytes as pdf.js opens them on a worker of their own; null when pdf.js cannot read them (they
 * are to be repaired). A file that needs a password fails as such, and so does a file that did not
 * load within the time limit (repairing it would only keep the opening queue waiting longer).
 */
async function loadAsRead(bytes: Uint8Array): Promise<OpenedDocument | null> {
  try {
    return { pdf: await loadPdfDocument(bytes, 'own'), bytes, recovered: false };
  } catch (error) {
    if (isPasswordError(error) || isTimeLimitError(error)) throw error;
    return null;
  }
}

/** The repaired copy of bytes pdf.js could not read; a file in which no page can be found is refused. */
async function loadRepaired(bytes: Uint8Array): Promise<OpenedDocument> {
  const repaired = await recoverPdf(bytes);
  return { pdf: await loadPdfDocument(repaired, 'own'), bytes: repaired, recovered: true };
}

/**
 * Opens the bytes on a worker of their own, their pages decided (`withDecidedPages`, the walk
 * running beside pdf.js's loading); a damaged file is repaired once. A file that needs a password
 * or does not load in time fails as such; a file in which no page can be found is refused.
 */
export async function openPdfWithRecovery(bytes: Uint8Array): Promise<OpenedDocument> {
  const decision = pageDecision(bytes);
  const first = await loadAsRead(bytes);
  if (!first) return loadRepaired(bytes);
  const decided = await withDecidedPages(first, decision);
  if (decided.pdf !== first.pdf) await first.pdf.destroy().catch(() => {});
  return withoutOwnerEncryption(decided);
}

/**
 * Opens the bytes for the viewer as `openPdfWithRecovery` does, except that the pages of a
 * document pdf.js reads are not decided yet: it comes `undecided`, for `decidePages` once its first
 * page has been drawn. The walk is work of a second thread, and beside pdf.js's loading and first
 * drawing it slows both; after them it costs the opening nothing.
 */
export async function openPdfForViewing(bytes: Uint8Array): Promise<OpenedDocument> {
  const first = await loadAsRead(bytes);
  if (!first) return loadRepaired(bytes);
  return { ...(await withoutOwnerEncryption(first)), undecided: true };
}

/**
 * Decides the pages of an `undecided` document (`withDecidedPages`): the same document, or its
 * repaired copy on a document of its own (the given one is left to its holder to release). The
 * answer keeps the protection the given document came with.
 */
export async function decidePages(opened: OpenedDocument): Promise<OpenedDocument> {
  const decided = await withDecidedPages(opened, pageDecision(opened.bytes));
  return { ...decided, undecided: undefined };
}

/**
 * Opens a document for a tool screen as `openPdfWithRecovery` does; a document whose page tree
 * pdf-lib has to rebuild to read it (it loops, shares nodes or nests too deep) opens from its
 * repaired copy, so that the screen shows and works on the pages the viewer shows once it has
 * repaired the tree itself. When the tree cannot be read in time the document stays as pdf.js
 * opened it.
 */
export async function openToolDocument(bytes: Uint8Array): Promise<OpenedDocument> {
  const opened = await openPdfWithRecovery(bytes);
  if (opened.recovered) return opened;
  try {
    if (!(await documentReading(opened.bytes)).treeRebuilt) return opened;
    const repaired = await recoverPdf(opened.bytes);
    const pdf = await loadPdfDocument(repaired, 'own');
    await opened.pdf.destroy().catch(() => {});
    return { ...opened, pdf, bytes: repaired, recovered: true, sealedBytes: undefined };
  } catch {
    return opened;
  }
}

/** Two rotation angles added and normalised into 0..359. */
export function addRotation(a: number, b: number): number {
  return (((a + b) % 360) + 360) % 360;
}

/** The bytes loaded with pdf-lib, each page turned by the view rotation (the document form, for callers that go on editing). */
export async function applyViewRotationDocument(bytes: Uint8Array, rotation: number): Promise<PDFDocument> {
  const doc = await loadForChange(bytes);
  const turn = addRotation(rotation, 0);
  if (turn !== 0) {
    for (const page of doc.getPages()) page.setRotation(degrees(addRotation(page.getRotation().angle, turn)));
  }
  return doc;
}

/**
 * The bytes with the view rotation added to every page (a copy when the rotation is 0); used
 * wherever a document leaves the tab (saving, printing, tools).
 */
export async function applyViewRotation(bytes: Uint8Array, rotation: number): Promise<Uint8Array> {
  if (addRotation(rotation, 0) === 0) return bytes.slice();
  return markPdfLibMade(await (await applyViewRotationDocument(bytes, rotation)).save());
}
