// What the footer shows: the status box, the summary line, the buttons' texts and when printing
// may start.

import { printText } from './printTexts';
import type { PaperInfo, PrintProgress, Settings } from './printTypes';

export interface JobState {
  sending: boolean;
  cancelling: boolean;
  sent: boolean;
  failed: boolean;
  propertiesOpen: boolean;
  error: string;
  /** The request whose failure `error` shows, when it shows one: it goes once that request succeeds. */
  errorCause: RequestCause | null;
  notice: string;
  progress: PrintProgress;
}

/** The window's requests whose failure lasts only until the same request succeeds. */
export type RequestCause = 'printers' | 'capabilities' | 'layout';

export const IDLE_JOB: JobState = {
  sending: false,
  cancelling: false,
  sent: false,
  failed: false,
  propertiesOpen: false,
  error: '',
  errorCause: null,
  notice: '',
  progress: { completed: 0, total: 0 },
};

/** The job state showing `error` ('' for none), the failure of the request `cause` when one failed. */
export function withError(job: JobState, error: string, cause: RequestCause | null = null): JobState {
  return { ...job, error, errorCause: error === '' ? null : cause };
}

/** The job state once the request `cause` has succeeded: the failure it left on screen goes. */
export function requestSucceeded(job: JobState, cause: RequestCause): JobState {
  return job.errorCause === cause ? withError(job, '') : job;
}

export interface StatusBox {
  state: 'sent' | 'sending' | 'error' | 'notice';
  heading: string;
  body: string;
  /** The progress bar's values, when it is shown. */
  bar: PrintProgress | null;
}

/** The status box, or null when there is nothing to show. */
export function statusBox(job: JobState, language: string): StatusBox | null {
  if (!job.sending && !job.sent && !job.failed && !job.notice && !job.error) return null;
  const t = (k: Parameters<typeof printText>[1]) => printText(language, k);
  const join = (parts: string[]) => parts.filter((p) => p !== '').join(' · ');
  if (job.sent) {
    return { state: 'sent', heading: t('status:Sent to the system print queue'), body: join([job.notice, job.error]), bar: null };
  }
  if (job.sending) {
    const known = job.progress.total > 0;
    const count = known ? `${job.progress.completed} / ${job.progress.total} ${t('sides sent')}` : '';
    return {
      state: 'sending',
      heading: job.cancelling ? t('Cancelling print job…') : t('Sending to the system print queue…'),
      body: join([t('Please wait. Do not send this job again.'), count, job.error]),
      bar: !job.cancelling && known ? job.progress : null,
    };
  }
  const body = job.error || t('You can adjust the settings and print again.');
  if (job.failed || job.error) {
    return { state: 'error', heading: job.failed ? t('Print job failed') : t('Unable to complete this action'), body, bar: null };
  }
  return { state: 'notice', heading: job.notice, body, bar: null };
}

/** The summary line: paper, orientation, page count, sets and the sheet layout. */
export function printSummary(language: string, paper: PaperInfo | undefined, settings: Settings, pageCount: number): string {
  const t = (k: Parameters<typeof printText>[1]) => printText(language, k);
  const layout =
    settings.layoutMode === 'single'
      ? t('summary:One page per sheet')
      : `${settings.copiesPerSheet} ${settings.layoutMode === 'repeat' ? t('summary:copies per sheet') : t('summary:pages per sheet')}`;
  return [
    paper?.name ?? '',
    settings.landscape ? t('summary:Landscape') : t('summary:Portrait'),
    `${pageCount} ${t('summary:pages')}`,
    `${settings.copies} ${t('summary:sets')}`,
    layout,
  ]
    .filter((p) => p !== '')
    .join(' · ');
}

export function validCopies(copies: number): boolean {
  return Number.isInteger(copies) && copies >= 1 && copies <= 999;
}

export function validPercent(percent: number): boolean {
  return Number.isFinite(percent) && percent >= 10 && percent <= 400;
}

/** Whether the print button is enabled. */
export function canPrint(p: { pages: number; settings: Settings; hasLayout: boolean; hasDocument: boolean; job: JobState }): boolean {
  return (
    p.pages > 0 &&
    validCopies(p.settings.copies) &&
    validPercent(p.settings.percent) &&
    p.hasLayout &&
    p.hasDocument &&
    !p.job.sending &&
    !p.job.sent &&
    !p.job.propertiesOpen
  );
}

/** The footer's left button: its text, and whether it is enabled. */
export function leftButton(job: JobState, language: string): { label: string; enabled: boolean; cancelsJob: boolean } {
  const label = job.sent ? printText(language, 'Close') : job.sending ? printText(language, 'Cancel job') : printText(language, 'Cancel');
  const enabled = !job.propertiesOpen && !job.cancelling && !(job.sent && job.sending);
  return { label, enabled, cancelsJob: job.sending && !job.sent };
}
