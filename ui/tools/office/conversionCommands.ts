// The back-end commands of the conversion screen, by kind: availability, the open dialog, reading
// a picked or dropped file, converting one file, cancelling the running job, and saving outputs.

import { invoke, invokeBytes, toBytes } from '../../foundation/bridge';
import type { ConverterKind, ExcelSettings, HtmlSettings } from './converterKinds';
import type { ConversionEntry, OutputFile } from './conversionEntries';

/** Whether the kind can convert: HTML always; the Office kinds when the office suite is found (a failing call counts as no). */
export async function kindAvailable(kind: ConverterKind): Promise<boolean> {
  if (kind === 'html') return true;
  try {
    return (await invoke<unknown>('office_available')) === true;
  } catch {
    return false;
  }
}

/** The open dialog of the kind; an empty list when cancelled. */
export async function pickKindPaths(kind: ConverterKind): Promise<string[]> {
  const answer = kind === 'html' ? await invoke<unknown>('pick_html_paths') : await invoke<unknown>('pick_office_paths', { kind });
  return Array.isArray(answer) ? answer.filter((p): p is string => typeof p === 'string') : [];
}

/** The bytes of a picked or dropped file. */
export function readKindPath(kind: ConverterKind, path: string): Promise<Uint8Array> {
  return invokeBytes(kind === 'html' ? 'read_html_path' : 'read_office_path', { path });
}

/** Converts one entry as the given job; answers the PDF bytes. */
export async function convertEntry(kind: ConverterKind, entry: ConversionEntry, jobId: string, excel: ExcelSettings, html: HtmlSettings): Promise<Uint8Array> {
  const answer =
    kind === 'html'
      ? await invoke('convert_html_pdf', { jobId, bytes: entry.bytes, sourcePath: entry.path ?? null, settings: { ...html } })
      : await invoke('convert_office_pdf', { jobId, name: entry.name, bytes: entry.bytes, excelSettings: kind === 'excel' ? { ...excel } : null });
  return toBytes(answer);
}

/** Asks the back-end to end the running job. */
export async function cancelJob(kind: ConverterKind, jobId: string): Promise<void> {
  await invoke(kind === 'html' ? 'cancel_html_conversion' : 'cancel_office_conversion', { jobId });
}

/** The folder name of a multi-file save. */
export const CONVERTED_FOLDER = 'Converted PDFs';

export interface SaveOutcome {
  /** The saved file (one output) or the new folder (several); null when the dialog was cancelled. */
  path: string | null;
  /** True when one file was saved (its path joins the recent files). */
  single: boolean;
}

/**
 * Saves the outputs through the back-end's dialogs: one with `save_pdf_as` (the inputs' paths
 * protected, so a source is never overwritten), several into a new folder with
 * `save_converter_outputs`.
 */
export async function saveOutputs(outputs: readonly OutputFile[], protectedPaths: readonly string[]): Promise<SaveOutcome> {
  if (outputs.length === 1) {
    const [only] = outputs;
    const path = await invoke<string | null>('save_pdf_as', { suggestedName: only.name, bytes: only.bytes, protectedPaths: [...protectedPaths] });
    return { path: typeof path === 'string' ? path : null, single: true };
  }
  const path = await invoke<string | null>('save_converter_outputs', {
    files: outputs.map((o) => ({ name: o.name, bytes: o.bytes })),
    folderName: CONVERTED_FOLDER,
  });
  return { path: typeof path === 'string' ? path : null, single: false };
}
