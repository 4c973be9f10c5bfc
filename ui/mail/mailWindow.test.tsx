// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ReactNode } from 'react';
import type { MainWindowServices } from '../foundation/mainWindow';
import { createOperationLock } from '../foundation/operationLock';
import { sendDraft, shareLinkBody } from './mailWindow';
import type { Draft } from './mailTypes';

const draft: Draft = { to: ['a@x.com'], cc: [], subject: 'S', plain: 'p', html: '<b>p</b>', signatureImage: null };

function services() {
  const dialogs: Array<(close: () => void) => ReactNode> = [];
  const lock = createOperationLock(() => {});
  const window = { lock, showDialog: (render: (close: () => void) => ReactNode) => (dialogs.push(render), () => {}) } as unknown as MainWindowServices;
  return { window, lock, dialogs };
}

let calls: Array<{ name: string; args: Record<string, unknown> }>;
let answer: () => Promise<unknown>;

beforeEach(() => {
  calls = [];
  answer = async () => true;
  window.__ZARVO_SHELL__ = {
    invoke: async (name: string, args?: unknown) => {
      calls.push({ name, args: args as Record<string, unknown> });
      return answer();
    },
    listen: async () => () => {},
  };
});
afterEach(() => {
  delete window.__ZARVO_SHELL__;
});

describe('sendDraft', () => {
  it('sends 20,000,000 bytes and refuses 20,000,001 before anything is sent', async () => {
    const { window: w, lock } = services();
    await sendDraft(w, draft, { fileName: 'a.zip', bytes: async () => new Uint8Array(20_000_000), path: null });
    expect(calls.map((c) => [c.name, (c.args.pdf as Uint8Array).length, c.args.filename])).toEqual([['send_pdf_email', 20_000_000, 'a.zip']]);
    await expect(sendDraft(w, draft, { fileName: 'a.zip', bytes: async () => new Uint8Array(20_000_001), path: null })).rejects.toThrow('This attachment exceeds the 20 MB sending limit.');
    expect(calls.length).toBe(1);
    expect(lock.held()).toBe(false);
  });

  it('refuses while another operation holds the window, and releases the lock after a failure', async () => {
    const { window: w, lock } = services();
    lock.take();
    await expect(sendDraft(w, draft, { fileName: 'a.pdf', bytes: async () => null, path: null })).rejects.toThrow('Please wait for the current operation to finish.');
    expect(lock.held()).toBe(true);
    lock.release();
    answer = async () => Promise.reject('SMTP server rejected the request (550). Check the sender, recipients and attachment limit.');
    await expect(sendDraft(w, draft, { fileName: 'a.pdf', bytes: async () => null, path: '/d/a.pdf' })).rejects.toBe('SMTP server rejected the request (550). Check the sender, recipients and attachment limit.');
    expect(lock.held()).toBe(false);
    expect(calls[0].args).toMatchObject({ pdf: null, pdfPath: '/d/a.pdf', filename: 'a.pdf' });
  });

  it('shows the outcome notice only after the server accepted the message', async () => {
    const { window: w, dialogs } = services();
    answer = async () => null;
    await sendDraft(w, draft, { fileName: 'a.pdf', bytes: async () => null, path: null });
    expect(dialogs.length).toBe(1);
    answer = async () => Promise.reject('An email is already being sent.');
    await expect(sendDraft(w, draft, { fileName: 'a.pdf', bytes: async () => null, path: null })).rejects.toBe('An email is already being sent.');
    expect(dialogs.length).toBe(1);
  });
});

describe('shareLinkBody', () => {
  it('escapes the name and the link and marks a protected link in Thai', () => {
    expect(shareLinkBody('<i>a&b</i>.pdf', 'https://h/s.php?download=1&x="2"', true)).toBe(
      '&lt;i&gt;a&amp;b&lt;/i&gt;.pdf : <a href="https://h/s.php?download=1&amp;x=&quot;2&quot;">https://h/s.php?download=1&amp;x=&quot;2&quot;</a> (มีรหัสผ่าน)',
    );
  });
});
