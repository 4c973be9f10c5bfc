import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PDFDocument as SecurePDFDocument } from '@cantoo/pdf-lib';
import { protectAsOpened } from './keptProtection';
import { blankPdf } from '../tests/unit/pdfFixtures';
import { decrypt } from '../document/parsing/tasks';

/** The bytes encrypted by qpdf (AES-256) with a user password (may be empty), an owner password and qpdf's own options. */
function qpdfEncrypted(bytes: Uint8Array, userPassword: string, options: string[]): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), 'zarvo-decrypt-test-'));
  try {
    writeFileSync(join(dir, 'in.pdf'), bytes);
    execFileSync('qpdf', [...options, '--encrypt', userPassword, 'OWNER', '256', '--print=none', '--extract=n', '--', join(dir, 'in.pdf'), join(dir, 'out.pdf')]);
    return new Uint8Array(readFileSync(join(dir, 'out.pdf')));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe('decrypt', () => {
  it.each([
    ['an owner password only, cross-reference and object streams', '', ['--object-streams=generate']],
    ['an owner password only, a classic cross-reference table', '', ['--object-streams=disable']],
    ['a user password, cross-reference streams', 'pw', ['--object-streams=generate']],
  ])('%s: the result reads as unencrypted and can be protected anew', async (_, password, options) => {
    const encrypted = qpdfEncrypted(await blankPdf(), password, options);
    await expect(SecurePDFDocument.load(encrypted.slice())).rejects.toThrow(/encrypted/);
    const plain = await decrypt(encrypted, password);
    const reread = await SecurePDFDocument.load(plain.slice(), { updateMetadata: false });
    expect(reread.getPageCount()).toBe(1);
    expect(reread.context.trailerInfo.Encrypt).toBeUndefined();
    const again = await protectAsOpened(plain, { ownerPermissions: [] });
    expect((await SecurePDFDocument.load(again, { password: '' })).getPageCount()).toBe(1);
  });
});
