// Encryption of documents that were opened encrypted, so that saving never leaves them in clear:
// with the user's open password, or, for a file that only had an owner password, with the
// permissions it granted.

import { PermissionFlag } from 'pdfjs-dist';
import { loadForkForChange } from '../document/loadForChange';

function abortError(): Error {
  const error = new Error('Cancelled');
  error.name = 'AbortError';
  return error;
}

/** The permissions as the encryption takes them (each one allowed or not). */
export interface Permissions {
  printing: false | 'lowResolution' | 'highResolution';
  modifying: boolean;
  copying: boolean;
  annotating: boolean;
  fillingForms: boolean;
  contentAccessibility: boolean;
  documentAssembly: boolean;
}

const NONE: Permissions = {
  printing: false,
  modifying: false,
  copying: false,
  annotating: false,
  fillingForms: false,
  contentAccessibility: false,
  documentAssembly: false,
};

/** The permissions granted by pdf.js's permission flags (as `getPermissions` lists them). */
export function permissionsOf(flags: readonly number[]): Permissions {
  const has = (flag: number) => flags.includes(flag);
  return {
    printing: has(PermissionFlag.PRINT) ? (has(PermissionFlag.PRINT_HIGH_QUALITY) ? 'highResolution' : 'lowResolution') : false,
    modifying: has(PermissionFlag.MODIFY_CONTENTS),
    copying: has(PermissionFlag.COPY),
    annotating: has(PermissionFlag.MODIFY_ANNOTATIONS),
    fillingForms: has(PermissionFlag.FILL_INTERACTIVE_FORMS),
    contentAccessibility: has(PermissionFlag.COPY_FOR_ACCESSIBILITY),
    documentAssembly: has(PermissionFlag.ASSEMBLE),
  };
}

/** The bytes encrypted with AES-256: the user password, a random owner password and the permissions. */
async function encrypt(bytes: Uint8Array, userPassword: string, permissions: Permissions, signal?: AbortSignal): Promise<Uint8Array> {
  if (signal?.aborted) throw abortError();
  const doc = await loadForkForChange(bytes);
  if (signal?.aborted) throw abortError();
  const random = crypto.getRandomValues(new Uint8Array(32));
  const ownerPassword = Array.from(random, (b) => b.toString(16).padStart(2, '0')).join('');
  doc.encrypt({ userPassword, ownerPassword, algorithm: 'AES-256', permissions: { ...permissions } });
  const out = await doc.save();
  if (signal?.aborted) throw abortError();
  return out;
}

/** The bytes encrypted with AES-256 for the user password, a random owner password and no permissions. */
export function encryptPdf(bytes: Uint8Array, password: string, signal?: AbortSignal): Promise<Uint8Array> {
  return encrypt(bytes, password, NONE, signal);
}

/**
 * The bytes protected as a file with only an owner password: they open without a password, and a
 * new random owner password guards the permissions (pdf.js flags) the opened file granted.
 */
export function protectWithPermissions(bytes: Uint8Array, flags: readonly number[], signal?: AbortSignal): Promise<Uint8Array> {
  return encrypt(bytes, '', permissionsOf(flags), signal);
}
