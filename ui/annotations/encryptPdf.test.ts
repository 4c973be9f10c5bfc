import { describe, expect, it } from 'vitest';
import { PDFDict, PDFDocument, PDFName, PDFNumber } from 'pdf-lib';
import { PDFDocument as SecurePDFDocument } from '@cantoo/pdf-lib';
import { encryptPdf } from './encryptPdf';
import { blankPdf } from '../tests/unit/pdfFixtures';

describe('encryptPdf', () => {
  it('writes the standard security handler V 5 / R 6 (AES-256) with no permission and opens only with the password', async () => {
    const bytes = await encryptPdf(await blankPdf(), 'opensesame', new AbortController().signal);
    const raw = await PDFDocument.load(bytes, { ignoreEncryption: true, updateMetadata: false });
    const encrypt = raw.context.lookup(raw.context.trailerInfo.Encrypt) as PDFDict;
    const number = (key: string) => (encrypt.lookup(PDFName.of(key)) as PDFNumber).asNumber();
    expect([number('V'), number('R'), number('P')]).toEqual([5, 6, -3904]);
    expect(encrypt.lookup(PDFName.of('Filter'))).toBe(PDFName.of('Standard'));
    expect(new TextDecoder().decode(bytes.subarray(0, 8))).toBe('%PDF-1.7');
    await expect(SecurePDFDocument.load(bytes, { password: 'wrong' })).rejects.toThrow();
    const opened = await SecurePDFDocument.load(bytes, { password: 'opensesame' });
    expect(opened.getPageCount()).toBe(1);
  });

  it('stops with an AbortError when the signal is set', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(encryptPdf(await blankPdf(), 'pw', controller.signal)).rejects.toMatchObject({ name: 'AbortError', message: 'Cancelled' });
  });
});
