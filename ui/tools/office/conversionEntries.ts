// The files of the conversion screen: adding candidates to the list, running the conversions one
// after the other with an optional page range, and the texts of the outcome.

import { PDFDocument } from 'pdf-lib';
import { whileParsing } from '../../document/readFailure';
import { errorText } from '../../foundation/bridge';
import { normalisePath } from '../../foundation/paths';
import { parsePageRanges } from '../shared/pageRanges';
import { uniqueOutputName } from '../shared/outputNames';
import { acceptsName, CONVERTER_KINDS, EMPTY_OFFICE_FILE, pdfNameFor, type ConverterKind } from './converterKinds';

export type EntryState = 'waiting' | 'running' | 'done' | 'error';

/** One input file of the screen. */
export interface ConversionEntry {
  id: string;
  name: string;
  /** Absent for files that came from the browser side. */
  path?: string;
  bytes: Uint8Array;
  state: EntryState;
  result?: Uint8Array;
  error?: string;
}

/** One output file: what the save commands take. */
export interface OutputFile {
  name: string;
  bytes: Uint8Array;
}

/** A file offered to the screen: a path from the dialog or a drop, or a browser file. */
export interface Candidate {
  name: string;
  path?: string;
  read(): Promise<Uint8Array>;
}

/**
 * The text of a failure as the screen's alert shows it: the back-end's failures (texts) as they
 * came, the page's own errors as "Error: " and their message.
 */
export function failureText(reason: unknown): string {
  if (reason instanceof Error) return `Error: ${reason.message}`;
  return errorText(reason);
}

/** A failure text without its leading "Error: ", as a result card shows it. */
export function cardErrorText(text: string): string {
  return text.startsWith('Error: ') ? text.slice('Error: '.length) : text;
}

export interface AddOutcome {
  entries: ConversionEntry[];
  /** Each failure with its file name and text. */
  failures: Array<{ name: string; text: string }>;
}

/**
 * Turns candidates into new waiting entries, in order. A name the kind does not accept fails with
 * the kind's message; a path already listed (or earlier in this batch), compared by the platform's
 * path rule, is skipped without a word; a file without bytes fails with "Empty Office file". One failure never
 * stops the others. `handled` is called once per candidate when it is done with.
 */
export async function collectEntries(
  kind: ConverterKind,
  candidates: readonly Candidate[],
  listedPaths: readonly string[],
  newId: () => string,
  handled: (index: number) => void = () => {},
): Promise<AddOutcome> {
  const seen = new Set(listedPaths.map((p) => normalisePath(p)));
  const entries: ConversionEntry[] = [];
  const failures: AddOutcome['failures'] = [];
  for (let i = 0; i < candidates.length; i++) {
    const candidate = candidates[i];
    try {
      if (!acceptsName(kind, candidate.name)) throw new Error(CONVERTER_KINDS[kind].wrongName);
      if (candidate.path !== undefined) {
        const key = normalisePath(candidate.path);
        if (seen.has(key)) continue;
        seen.add(key);
      }
      const bytes = await candidate.read();
      if (bytes.length === 0) throw new Error(EMPTY_OFFICE_FILE);
      entries.push({ id: newId(), name: candidate.name, path: candidate.path, bytes, state: 'waiting' });
    } catch (reason) {
      failures.push({ name: candidate.name, text: failureText(reason) });
    } finally {
      handled(i);
    }
  }
  return { entries, failures };
}

/**
 * The pages of the range text copied, in that order and with repeats, into a new document. Fails
 * with the page-range messages when the text does not fit the document.
 */
export async function applyPageRange(bytes: Uint8Array, rangeText: string): Promise<Uint8Array> {
  const source = await whileParsing(() => PDFDocument.load(bytes, { updateMetadata: false }));
  const pages = parsePageRanges(rangeText, source.getPageCount());
  const out = await PDFDocument.create();
  const copies = await out.copyPages(
    source,
    pages.map((p) => p - 1),
  );
  for (const page of copies) out.addPage(page);
  return out.save();
}

export interface RunHooks {
  /** Converts one entry under the job id; answers the PDF bytes or fails with a text. */
  convert(entry: ConversionEntry, jobId: string): Promise<Uint8Array>;
  newJobId(): string;
  /** True once the user asked to cancel. */
  cancelRequested(): boolean;
  /** The job now running, or null between entries. */
  setJob(jobId: string | null): void;
  /** The status line: a text to translate and a part to show as it is. */
  setStatus(text: string, detail?: string): void;
  /** An entry changed. */
  update(id: string, change: Partial<ConversionEntry>): void;
}

export interface RunOutcome {
  outputs: OutputFile[];
  /** Names of the entries that failed, in list order. */
  failed: string[];
  cancelled: boolean;
}

/**
 * Converts the entries one after the other while no cancel was requested. In range mode (a range
 * text given) each result keeps only the pages of the range. Each success adds an output named
 * after the entry with ".pdf" (unique within the run); a failure marks its entry and the loop goes
 * on. After a cancel, the entry still running goes back to waiting and the outcome says so.
 */
export async function runConversions(entries: readonly ConversionEntry[], rangeText: string | null, hooks: RunHooks): Promise<RunOutcome> {
  const outputs: OutputFile[] = [];
  const failed: string[] = [];
  const used = new Set<string>();
  let cancelled = false;
  let running: string | null = null;
  for (let i = 0; i < entries.length; i++) {
    if (hooks.cancelRequested()) {
      cancelled = true;
      break;
    }
    const entry = entries[i];
    const jobId = hooks.newJobId();
    hooks.setJob(jobId);
    hooks.setStatus('Converting…', ` ${i + 1} / ${entries.length}`);
    running = entry.id;
    hooks.update(entry.id, { state: 'running', result: undefined, error: undefined });
    try {
      let result = await hooks.convert(entry, jobId);
      if (hooks.cancelRequested()) {
        cancelled = true;
        break;
      }
      if (rangeText !== null) result = await applyPageRange(result, rangeText);
      else await whileParsing(() => PDFDocument.load(result, { updateMetadata: false }));
      outputs.push({ name: uniqueOutputName(pdfNameFor(entry.name), used), bytes: result });
      hooks.update(entry.id, { state: 'done', result });
      running = null;
    } catch (reason) {
      if (hooks.cancelRequested()) {
        cancelled = true;
        break;
      }
      hooks.update(entry.id, { state: 'error', error: failureText(reason) });
      running = null;
      failed.push(entry.name);
    } finally {
      hooks.setJob(null);
    }
  }
  if (cancelled && running !== null) hooks.update(running, { state: 'waiting', result: undefined, error: undefined });
  return { outputs, failed, cancelled };
}

/** The alert after a run with failed entries; their names follow after a blank, joined by ", ". */
export const FAILED_ALERT = 'Could not convert these files:';
