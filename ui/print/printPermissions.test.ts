import { describe, expect, it } from 'vitest';
import { grantedPermissions, NO_PRINT_PERMISSION, PERMISSION, printPreparation, PROTECTED_PRINT_ONLY_ORIGINAL } from './printPermissions';

const ALL = Object.values(PERMISSION);
const without = (...flags: number[]) => ALL.filter((f) => !flags.includes(f));
const plain = { modified: false, rotation: 0 };

describe('printPreparation', () => {
  it.each([
    ['no permissions set', null, { modified: true, rotation: 90 }, { kind: 'edited' }],
    ['every permission granted', ALL, { modified: true, rotation: 0, openPassword: 'x' }, { kind: 'edited' }],
    ['printing not granted', without(PERMISSION.print), plain, { kind: 'refused', error: NO_PRINT_PERMISSION }],
    ['printing not granted, even unedited', without(PERMISSION.print, PERMISSION.copy), plain, { kind: 'refused', error: NO_PRINT_PERMISSION }],
    ['restricted and edited', without(PERMISSION.copy), { modified: true, rotation: 0 }, { kind: 'refused', error: PROTECTED_PRINT_ONLY_ORIGINAL }],
    ['restricted and turned', without(PERMISSION.copy), { modified: false, rotation: 270 }, { kind: 'refused', error: PROTECTED_PRINT_ONLY_ORIGINAL }],
    ['restricted and opened with a password', without(PERMISSION.copy), { ...plain, openPassword: 'pw' }, { kind: 'refused', error: PROTECTED_PRINT_ONLY_ORIGINAL }],
    ['restricted, high quality granted', without(PERMISSION.copy), plain, { kind: 'original', lowResolution: false }],
    ['restricted, low quality only', without(PERMISSION.printHighQuality), plain, { kind: 'original', lowResolution: true }],
  ])('%s', (_name, granted, tab, expected) => {
    expect(printPreparation(granted, tab)).toEqual(expected);
  });
});

describe('grantedPermissions', () => {
  // A decrypted owner-password file: pdf.js sees no restriction any more.
  const decrypted = { getPermissions: async () => null };
  it('takes the flags kept on the tab for a file opened with its owner password only', async () => {
    const kept = without(PERMISSION.print);
    expect(await grantedPermissions({ ownerPermissions: kept, pdf: decrypted })).toEqual(kept);
    expect(printPreparation(await grantedPermissions({ ownerPermissions: kept, pdf: decrypted }), plain)).toEqual({ kind: 'refused', error: NO_PRINT_PERMISSION });
  });
  it("takes the document's own flags otherwise", async () => {
    const own = without(PERMISSION.printHighQuality);
    expect(await grantedPermissions({ pdf: { getPermissions: async () => own } })).toEqual(own);
    expect(await grantedPermissions({ pdf: decrypted })).toBeNull();
  });
});
