// Every PDF made from a document that was opened protected is protected as that document was: with
// the open password the user typed (Save's rule), or, for a file that only had an owner password,
// with a new random owner password guarding the permissions the file granted. Saving, the tools,
// Pack ZIP, share links and mail attachments all go through here.

import type { KeptProtection } from '../foundation/documentTypes';
import { encryptPdf, protectWithPermissions } from './encryptPdf';

/** True when outputs of the document must be encrypted again. */
export function isProtected(kept: KeptProtection): boolean {
  return kept.openPassword !== undefined || kept.ownerPermissions !== undefined;
}

/** The output bytes protected as the document they were made from: AES-256, a new random owner password. */
export function protectAsOpened(bytes: Uint8Array, kept: KeptProtection, signal?: AbortSignal): Promise<Uint8Array> {
  if (kept.openPassword !== undefined) return encryptPdf(bytes, kept.openPassword, signal);
  if (kept.ownerPermissions !== undefined) return protectWithPermissions(bytes, kept.ownerPermissions, signal);
  return Promise.resolve(bytes);
}

/**
 * The protection of one output made from several documents (a merge): the first open password
 * among them; else, when some had an owner password only, the permissions that all of those
 * granted; else none.
 */
export function jointProtection(inputs: readonly KeptProtection[]): KeptProtection {
  const password = inputs.find((input) => input.openPassword !== undefined)?.openPassword;
  if (password !== undefined) return { openPassword: password };
  const restricted = inputs.flatMap((input) => (input.ownerPermissions !== undefined ? [input.ownerPermissions] : []));
  if (restricted.length === 0) return {};
  return { ownerPermissions: restricted[0].filter((flag) => restricted.every((flags) => flags.includes(flag))) };
}

/** The protection a document keeps: what its source carried, else what opening it found. */
export function keptFrom(source: KeptProtection | undefined, opened: KeptProtection): KeptProtection {
  if (source && isProtected(source)) return { openPassword: source.openPassword, ownerPermissions: source.ownerPermissions };
  return { openPassword: opened.openPassword, ownerPermissions: opened.ownerPermissions };
}
