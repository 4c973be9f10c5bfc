// What a document's permission flags allow the main window to send to the print window.

/** Permission flags of the standard security handler, as pdf.js lists the granted ones. */
export const PERMISSION = {
  print: 0x4,
  modifyContents: 0x8,
  copy: 0x10,
  modifyAnnotations: 0x20,
  fillForms: 0x100,
  copyForAccessibility: 0x200,
  assemble: 0x400,
  printHighQuality: 0x800,
} as const;

export const NO_PRINT_PERMISSION = 'This PDF does not grant permission to print.';
export const PROTECTED_PRINT_ONLY_ORIGINAL = 'Zarvo PDF can print this protected PDF only in its original orientation without unsaved edits.';

export type PrintPreparation =
  /** Print the tab with its edits written in, annotations flattened and the view rotation applied. */
  | { kind: 'edited' }
  /** Print the tab's bytes unchanged; at most 150 dpi when lowResolution. */
  | { kind: 'original'; lowResolution: boolean }
  | { kind: 'refused'; error: string };

/**
 * Decides from the granted flags (null: the document sets no permissions) and the tab's state how
 * the document may be printed.
 */
export function printPreparation(granted: readonly number[] | null, tab: { modified: boolean; rotation: number; openPassword?: string }): PrintPreparation {
  const has = (flag: number) => granted === null || granted.includes(flag);
  if (Object.values(PERMISSION).every(has)) return { kind: 'edited' };
  if (!has(PERMISSION.print)) return { kind: 'refused', error: NO_PRINT_PERMISSION };
  if (tab.modified || tab.rotation % 360 !== 0 || tab.openPassword !== undefined) return { kind: 'refused', error: PROTECTED_PRINT_ONLY_ORIGINAL };
  return { kind: 'original', lowResolution: !has(PERMISSION.printHighQuality) };
}

/**
 * The permission flags a tab's document grants. A file with an owner password only is held
 * decrypted, so its flags are the ones kept on the tab when it was opened; otherwise the document's
 * own (null when it sets none).
 */
export async function grantedPermissions(tab: { ownerPermissions?: readonly number[]; pdf: { getPermissions(): Promise<number[] | null> } }): Promise<readonly number[] | null> {
  return tab.ownerPermissions ?? (await tab.pdf.getPermissions());
}
