import { describe, expect, it } from 'vitest';
import { PDFDict, PDFDocument, PDFName, PDFNumber } from 'pdf-lib';
import { PDFDocument as SecurePDFDocument } from '@cantoo/pdf-lib';
import { PermissionFlag } from 'pdfjs-dist';
import type { KeptProtection } from '../foundation/documentTypes';
import { isProtected, jointProtection, keptFrom, protectAsOpened } from './keptProtection';
import { blankPdf } from '../tests/unit/pdfFixtures';

/** The permission bits of P that the standard security handler defines. */
const PERMISSION_BITS = 0x4 | 0x8 | 0x10 | 0x20 | 0x100 | 0x200 | 0x400 | 0x800;

async function encryptionOf(bytes: Uint8Array): Promise<{ v: number; r: number; p: number } | null> {
  const raw = await PDFDocument.load(bytes, { ignoreEncryption: true, updateMetadata: false });
  const ref = raw.context.trailerInfo.Encrypt;
  if (!ref) return null;
  const encrypt = raw.context.lookup(ref) as PDFDict;
  const number = (key: string) => (encrypt.lookup(PDFName.of(key)) as PDFNumber).asNumber();
  return { v: number('V'), r: number('R'), p: number('P') };
}

const { PRINT, PRINT_HIGH_QUALITY, MODIFY_CONTENTS, COPY, MODIFY_ANNOTATIONS, FILL_INTERACTIVE_FORMS, COPY_FOR_ACCESSIBILITY, ASSEMBLE } = PermissionFlag;

describe('protectAsOpened', () => {
  it('leaves the bytes of a document that was not protected as they are', async () => {
    const plain = await blankPdf();
    expect(await protectAsOpened(plain, {})).toBe(plain);
  });

  it('encrypts with the open password: AES-256, no permission, a random owner password', async () => {
    const out = await protectAsOpened(await blankPdf(), { openPassword: 'opensesame' });
    expect(await encryptionOf(out)).toEqual({ v: 5, r: 6, p: -3904 });
    await expect(SecurePDFDocument.load(out, { password: 'wrong' })).rejects.toThrow();
    expect((await SecurePDFDocument.load(out, { password: 'opensesame' })).getPageCount()).toBe(1);
  });

  it.each([
    ['everything but printing and copying', [MODIFY_CONTENTS, MODIFY_ANNOTATIONS, FILL_INTERACTIVE_FORMS, COPY_FOR_ACCESSIBILITY, ASSEMBLE]],
    ['low-resolution printing and form filling', [PRINT, FILL_INTERACTIVE_FORMS]],
    ['every permission', [PRINT, PRINT_HIGH_QUALITY, MODIFY_CONTENTS, COPY, MODIFY_ANNOTATIONS, FILL_INTERACTIVE_FORMS, COPY_FOR_ACCESSIBILITY, ASSEMBLE]],
    ['no permission at all', []],
  ])('an owner-password file granting %s is encrypted again with exactly those permissions, no user password', async (_, flags) => {
    const out = await protectAsOpened(await blankPdf(), { ownerPermissions: flags });
    const encryption = await encryptionOf(out);
    expect(encryption).toMatchObject({ v: 5, r: 6 });
    expect(encryption!.p & PERMISSION_BITS).toBe(flags.reduce((sum, flag) => sum | flag, 0));
    expect((await SecurePDFDocument.load(out, { password: '' })).getPageCount()).toBe(1);
  });

  it('makes a new owner password each time, so two protections of the same bytes differ', async () => {
    const plain = await blankPdf();
    const [a, b] = await Promise.all([protectAsOpened(plain, { ownerPermissions: [PRINT] }), protectAsOpened(plain, { ownerPermissions: [PRINT] })]);
    expect(Buffer.from(a).equals(Buffer.from(b))).toBe(false);
  });

  it('stops with an AbortError when the signal is set', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(protectAsOpened(await blankPdf(), { ownerPermissions: [] }, controller.signal)).rejects.toMatchObject({ name: 'AbortError' });
  });
});

describe('protection of several inputs and of opened copies', () => {
  it.each<[string, KeptProtection[], KeptProtection]>([
    ['no input', [], {}],
    ['plain inputs', [{}, {}], {}],
    ['one owner-protected input among plain ones', [{}, { ownerPermissions: [PRINT, ASSEMBLE] }], { ownerPermissions: [PRINT, ASSEMBLE] }],
    ['two owner-protected inputs: what both grant', [{ ownerPermissions: [PRINT, COPY, ASSEMBLE] }, { ownerPermissions: [COPY, ASSEMBLE, MODIFY_CONTENTS] }], { ownerPermissions: [COPY, ASSEMBLE] }],
    ['owner-protected inputs that share no permission', [{ ownerPermissions: [PRINT] }, { ownerPermissions: [COPY] }], { ownerPermissions: [] }],
    ['an open password wins over owner permissions: the first one', [{ ownerPermissions: [PRINT] }, { openPassword: 'a' }, { openPassword: 'b' }], { openPassword: 'a' }],
    ['an empty open password still counts', [{}, { openPassword: '' }], { openPassword: '' }],
  ])('%s', (_, inputs, expected) => {
    expect(jointProtection(inputs)).toEqual(expected);
  });

  it.each<[string, KeptProtection | undefined, KeptProtection, boolean]>([
    ['the source document keeps its own protection (its bytes are already decrypted)', { ownerPermissions: [PRINT] }, {}, true],
    ['a file read from disk keeps what opening it found', undefined, { ownerPermissions: [] }, true],
    ['a user password typed for the source', { openPassword: 'pw' }, {}, true],
    ['nothing protected', {}, {}, false],
  ])('%s', (_, source, opened, protectedAfter) => {
    const kept = keptFrom(source, opened);
    expect(isProtected(kept)).toBe(protectedAfter);
    if (protectedAfter) expect(kept).toMatchObject(source && isProtected(source) ? source : opened);
  });
});
