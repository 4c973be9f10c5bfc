import { describe, expect, it } from 'vitest';
import { canPrint, IDLE_JOB, leftButton, printSummary, requestSucceeded, statusBox, withError, type RequestCause } from './printStatus';
import { defaultPrintSettings } from './printTypes';

describe('statusBox', () => {
  it.each([
    ['idle', {}, null],
    ['sending, total unknown', { sending: true }, { state: 'sending', heading: 'Sending to the system print queue…', body: 'Please wait. Do not send this job again.', bar: null }],
    [
      'sending with progress',
      { sending: true, progress: { completed: 1, total: 4 } },
      { state: 'sending', heading: 'Sending to the system print queue…', body: 'Please wait. Do not send this job again. · 1 / 4 sides sent', bar: { completed: 1, total: 4 } },
    ],
    [
      'cancelling',
      { sending: true, cancelling: true, progress: { completed: 1, total: 4 } },
      { state: 'sending', heading: 'Cancelling print job…', body: 'Please wait. Do not send this job again. · 1 / 4 sides sent', bar: null },
    ],
    ['sent', { sent: true, notice: 'Sent to the system print queue · 12' }, { state: 'sent', heading: 'Sent to the system print queue', body: 'Sent to the system print queue · 12', bar: null }],
    ['failed', { failed: true, error: 'Unable to open printer' }, { state: 'error', heading: 'Print job failed', body: 'Unable to open printer', bar: null }],
    ['another failure', { error: 'Select a printer.' }, { state: 'error', heading: 'Unable to complete this action', body: 'Select a printer.', bar: null }],
    ['cancelled', { notice: 'Print job cancelled' }, { state: 'notice', heading: 'Print job cancelled', body: 'You can adjust the settings and print again.', bar: null }],
  ])('%s', (_name, change, expected) => {
    expect(statusBox({ ...IDLE_JOB, ...change }, 'en')).toEqual(expected);
  });

  it('speaks Thai', () => {
    expect(statusBox({ ...IDLE_JOB, sending: true, progress: { completed: 2, total: 3 } }, 'th')).toMatchObject({
      heading: 'กำลังส่งงานเข้าคิวพิมพ์ของระบบ…',
      body: 'โปรดรอ ไม่ต้องกดส่งงานซ้ำ · 2 / 3 ด้านที่ส่งแล้ว',
    });
  });
});

describe('requestSucceeded', () => {
  const failed = (cause: RequestCause | null) => withError(IDLE_JOB, 'The printer did not provide a paper list.', cause);
  it.each([
    ['the same request clears its failure', failed('capabilities'), 'capabilities', ''],
    ['another request leaves it', failed('capabilities'), 'layout', 'The printer did not provide a paper list.'],
    ['a failure of no request stays', failed(null), 'capabilities', 'The printer did not provide a paper list.'],
    ['a later failure of no request stays', withError(failed('printers'), 'Select a printer.'), 'printers', 'Select a printer.'],
  ] as const)('%s', (_name, job, cause, error) => {
    expect(requestSucceeded(job, cause).error).toBe(error);
  });
});

describe('printSummary', () => {
  const a4 = { id: 9, name: 'A4', widthMm: 210, heightMm: 297 };
  it.each([
    ['en', { layoutMode: 'repeat', copiesPerSheet: 2 }, 3, a4, 'A4 · Portrait · 3 pages · 1 sets · 2 copies per sheet'],
    ['en', { landscape: true, copies: 2 }, 5, a4, 'A4 · Landscape · 5 pages · 2 sets · One page per sheet'],
    ['en', { layoutMode: 'multiple', copiesPerSheet: 4 }, 5, undefined, 'Portrait · 5 pages · 1 sets · 4 pages per sheet'],
    ['th', { layoutMode: 'multiple', copiesPerSheet: 2 }, 2, a4, 'A4 · แนวตั้ง · 2 หน้า · 1 ชุด · 2 หน้าต่อแผ่น'],
    ['zh', {}, 1, a4, 'A4 · Portrait · 1 pages · 1 sets · One page per sheet'],
  ] as const)('%s %j', (language, change, pages, paper, expected) => {
    expect(printSummary(language, paper, { ...defaultPrintSettings, ...change }, pages)).toBe(expected);
  });
});

describe('canPrint', () => {
  const ok = { pages: 2, settings: defaultPrintSettings, hasLayout: true, hasDocument: true, job: IDLE_JOB };
  it('prints with pages, valid numbers, a layout and a document while idle', () => {
    expect(canPrint(ok)).toBe(true);
  });
  it.each([
    ['no pages', { pages: 0 }],
    ['no layout', { hasLayout: false }],
    ['no document', { hasDocument: false }],
    ['0 copies', { settings: { ...defaultPrintSettings, copies: 0 } }],
    ['1000 copies', { settings: { ...defaultPrintSettings, copies: 1000 } }],
    ['1.5 copies', { settings: { ...defaultPrintSettings, copies: 1.5 } }],
    ['9 percent', { settings: { ...defaultPrintSettings, percent: 9 } }],
    ['401 percent', { settings: { ...defaultPrintSettings, percent: 401 } }],
    ['no percent', { settings: { ...defaultPrintSettings, percent: NaN } }],
    ['sending', { job: { ...IDLE_JOB, sending: true } }],
    ['sent', { job: { ...IDLE_JOB, sent: true } }],
    ['properties open', { job: { ...IDLE_JOB, propertiesOpen: true } }],
  ])('not with %s', (_name, change) => {
    expect(canPrint({ ...ok, ...change })).toBe(false);
  });
  it('prints again after a failure', () => {
    expect(canPrint({ ...ok, job: { ...IDLE_JOB, failed: true, error: 'x' } })).toBe(true);
  });
});

describe('leftButton', () => {
  it.each([
    ['idle', {}, { label: 'Cancel', enabled: true, cancelsJob: false }],
    ['sending', { sending: true }, { label: 'Cancel job', enabled: true, cancelsJob: true }],
    ['cancelling', { sending: true, cancelling: true }, { label: 'Cancel job', enabled: false, cancelsJob: true }],
    ['sent, still finishing', { sending: true, sent: true }, { label: 'Close', enabled: false, cancelsJob: false }],
    ['sent', { sent: true }, { label: 'Close', enabled: true, cancelsJob: false }],
    ['properties open', { propertiesOpen: true }, { label: 'Cancel', enabled: false, cancelsJob: false }],
  ])('%s', (_name, change, expected) => {
    expect(leftButton({ ...IDLE_JOB, ...change }, 'en')).toEqual(expected);
  });
});
