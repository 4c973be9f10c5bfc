// The tools offered by the two tool strips, and the order in which each strip shows them.

export type ToolId = 'merge' | 'split' | 'rotate' | 'reorder' | 'sign' | 'edit' | 'convert' | 'compress' | 'lock' | 'packZip';

export const TOOL_LABELS: Record<ToolId, string> = {
  merge: 'Merge',
  split: 'Split',
  rotate: 'Rotate',
  reorder: 'Reorder',
  sign: 'Sign',
  edit: 'Edit',
  convert: 'Convert',
  compress: 'Compress PDF',
  lock: 'Lock PDF',
  packZip: 'ZipFile',
};

export type ToolStripName = 'ribbon' | 'home';

export interface ToolStripSpec {
  defaultOrder: readonly ToolId[];
  visible: number;
  storageKey: string;
  legacyKey?: string;
}

export const TOOL_STRIPS: Record<ToolStripName, ToolStripSpec> = {
  ribbon: {
    defaultOrder: ['packZip', 'merge', 'split', 'convert', 'compress', 'lock', 'reorder', 'sign', 'rotate'],
    visible: 6,
    storageKey: 'zarvo-ribbon-tools-v2',
  },
  home: {
    defaultOrder: ['merge', 'split', 'compress', 'rotate', 'reorder', 'convert', 'lock', 'sign', 'packZip'],
    visible: 7,
    storageKey: 'zarvo-home-tools-v2',
    legacyKey: 'zarvo-slots',
  },
};

/** A stored order made whole: known ids of the strip in their stored order, then the missing ones. */
export function completeToolOrder(stored: unknown, defaultOrder: readonly ToolId[]): ToolId[] {
  const known = new Set<string>(defaultOrder);
  const out: ToolId[] = [];
  const seen = new Set<string>();
  const take = (id: unknown) => {
    if (typeof id === 'string' && known.has(id) && !seen.has(id)) {
      seen.add(id);
      out.push(id as ToolId);
    }
  };
  if (Array.isArray(stored)) stored.forEach(take);
  defaultOrder.forEach(take);
  return out;
}
