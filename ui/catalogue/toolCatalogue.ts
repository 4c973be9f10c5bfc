// The tool catalogue: every tool the main window offers, what shows it, and where the user finds
// it. The ribbon, the Home and ribbon tool strips, the tool chooser and the tools host (with its
// navigation and "Converter" menu) all read this list; the list's order is the order in which each
// of them shows its tools. A tool is added by adding its entry here and its screen in its folder.
// The shape of an entry is in ui/foundation/toolEntry.ts; a screen implements the contract in
// ui/foundation/toolScreen.ts and is named here lazily, for example
//   opens: { kind: 'screen', screen: lazy(() => import('../tools/split/SplitTool')) },

import { lazy } from 'react';
import {
  BadgeCheck,
  Combine,
  FileArchive,
  FileCode,
  FileImage,
  FileOutput,
  FilePen,
  FileSpreadsheet,
  FileText,
  Images,
  ListOrdered,
  Lock,
  Presentation,
  Repeat,
  RotateCw,
  Scissors,
  Sheet,
  Shrink,
  Signature,
  Trash2,
  FileType,
  MonitorPlay,
} from 'lucide-react';
import type { RibbonTab } from '../foundation/ribbonTabs';
import type { RibbonPlace, ToolEntry } from '../foundation/toolEntry';
import type { ToolScreen } from '../foundation/toolScreen';

const PAGES_GROUP: RibbonPlace = { tab: 'Pages', group: 'Pages & Documents' };
const ZIP_GROUP: RibbonPlace = { tab: 'Files & Mail', group: 'ZIP' };

export const TOOL_CATALOGUE: readonly ToolEntry[] = [
  {
    id: 'merge',
    label: 'Merge',
    icon: Combine,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/merge/MergeTool')) },
    needsDocument: false,
    hostNav: true,
    ribbon: PAGES_GROUP,
  },
  {
    id: 'split',
    label: 'Split',
    icon: Scissors,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/split/SplitTool')) },
    needsDocument: false,
    hostNav: true,
    ribbon: PAGES_GROUP,
  },
  {
    id: 'extract',
    label: 'Extract',
    icon: FileOutput,
    opens: { kind: 'pageTool' },
    needsDocument: true,
    ribbon: PAGES_GROUP,
  },
  {
    id: 'compress',
    label: 'Compress PDF',
    icon: Shrink,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/compress/CompressionWorkspace')) },
    needsDocument: false,
    hostNav: true,
  },
  {
    id: 'reorder',
    label: 'Reorder',
    icon: ListOrdered,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/reorder/ReorderTool')) },
    needsDocument: false,
    hostNav: true,
    ribbon: PAGES_GROUP,
  },
  {
    id: 'delete',
    label: 'Delete Pages',
    icon: Trash2,
    opens: { kind: 'pageTool' },
    needsDocument: true,
    ribbon: PAGES_GROUP,
  },
  {
    id: 'lock',
    label: 'Lock PDF',
    icon: Lock,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/exports/ExportScreen').then((m) => ({ default: m.LockScreen }))) as unknown as ToolScreen },
    needsDocument: false,
    hostNav: true,
  },
  {
    id: 'zipFile',
    label: 'ZipFile',
    icon: FileArchive,
    opens: { kind: 'screen', screen: null },
    needsDocument: false,
    hostNav: true,
    ribbon: ZIP_GROUP,
  },
  {
    id: 'convert',
    label: 'Convert',
    icon: Repeat,
    opens: { kind: 'tool', id: 'jpgToPdf' },
    needsDocument: false,
  },
  {
    id: 'jpgToPdf',
    label: 'JPG / PNG to PDF',
    icon: Images,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/images/ImageConverterScreen').then((m) => ({ default: m.ImagesToPdfScreen }))) as unknown as ToolScreen },
    needsDocument: false,
    converter: 'to',
  },
  {
    id: 'wordToPdf',
    label: 'Word to PDF',
    icon: FileText,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/office/screens').then((m) => ({ default: m.WordToPdfScreen }))) as ToolScreen },
    needsDocument: false,
    converter: 'to',
  },
  {
    id: 'excelToPdf',
    label: 'Excel to PDF',
    icon: FileSpreadsheet,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/office/screens').then((m) => ({ default: m.ExcelToPdfScreen }))) as ToolScreen },
    needsDocument: false,
    converter: 'to',
  },
  {
    id: 'powerPointToPdf',
    label: 'PowerPoint to PDF',
    icon: Presentation,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/office/screens').then((m) => ({ default: m.PowerPointToPdfScreen }))) as ToolScreen },
    needsDocument: false,
    converter: 'to',
  },
  {
    id: 'htmlToPdf',
    label: 'HTML to PDF',
    icon: FileCode,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/office/screens').then((m) => ({ default: m.HtmlToPdfScreen }))) as ToolScreen },
    needsDocument: false,
    converter: 'to',
  },
  {
    id: 'pdfToImage',
    label: 'PDF to JPG / PNG',
    icon: FileImage,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/images/ImageConverterScreen').then((m) => ({ default: m.PdfToImagesScreen }))) as unknown as ToolScreen },
    needsDocument: false,
    converter: 'from',
  },
  {
    id: 'pdfToWord',
    label: 'PDF to Word',
    icon: FileType,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/exports/ExportScreen').then((m) => ({ default: m.WordExportScreen }))) as unknown as ToolScreen },
    needsDocument: false,
    converter: 'from',
  },
  {
    id: 'pdfToExcel',
    label: 'PDF to Excel',
    icon: Sheet,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/exports/ExportScreen').then((m) => ({ default: m.ExcelExportScreen }))) as unknown as ToolScreen },
    needsDocument: false,
    converter: 'from',
  },
  {
    id: 'pdfToPowerPoint',
    label: 'PDF to PowerPoint',
    icon: MonitorPlay,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/exports/ExportScreen').then((m) => ({ default: m.PowerPointExportScreen }))) as unknown as ToolScreen },
    needsDocument: false,
    converter: 'from',
  },
  {
    id: 'pdfToPdfa',
    label: 'PDF to PDF/A',
    icon: BadgeCheck,
    opens: { kind: 'screen', screen: lazy(() => import('../tools/exports/ExportScreen').then((m) => ({ default: m.PdfaExportScreen }))) as unknown as ToolScreen },
    needsDocument: false,
    converter: 'from',
  },
  {
    id: 'packZip',
    label: 'ZipFile',
    icon: FileArchive,
    opens: { kind: 'ribbon', tab: 'Files & Mail' },
    needsDocument: false,
  },
  {
    id: 'rotate',
    label: 'Rotate',
    icon: RotateCw,
    opens: { kind: 'ribbon', tab: 'View' },
    needsDocument: true,
  },
  {
    id: 'sign',
    label: 'Sign',
    icon: Signature,
    opens: { kind: 'ribbon', tab: 'Sign' },
    needsDocument: true,
  },
  {
    id: 'edit',
    label: 'Edit',
    icon: FilePen,
    opens: { kind: 'ribbon', tab: 'Home' },
    needsDocument: true,
  },
];

/** The entry of an id, if the catalogue has one. */
export function toolEntry(id: string, catalogue: readonly ToolEntry[] = TOOL_CATALOGUE): ToolEntry | undefined {
  return catalogue.find((entry) => entry.id === id);
}

/** The entry whose tools-host screen choosing `id` opens (following entries that open another's), if any. */
export function screenEntryFor(id: string, catalogue: readonly ToolEntry[] = TOOL_CATALOGUE): ToolEntry | undefined {
  const seen = new Set<string>();
  for (let entry = toolEntry(id, catalogue); entry && !seen.has(entry.id); ) {
    seen.add(entry.id);
    if (entry.opens.kind === 'screen') return entry;
    if (entry.opens.kind !== 'tool') return undefined;
    entry = toolEntry(entry.opens.id, catalogue);
  }
  return undefined;
}

/** The tools a ribbon group shows, in catalogue order. */
export function ribbonEntries(tab: RibbonTab, group: string, catalogue: readonly ToolEntry[] = TOOL_CATALOGUE): ToolEntry[] {
  return catalogue.filter((entry) => entry.ribbon?.tab === tab && entry.ribbon.group === group);
}

// ---- the tool strips ---------------------------------------------------------------------------

/** The tools the two tool strips offer. */
export type ToolId = 'merge' | 'split' | 'rotate' | 'reorder' | 'sign' | 'edit' | 'convert' | 'compress' | 'lock' | 'packZip';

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
