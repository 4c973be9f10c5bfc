// The print window's records: the settings sent to the back-end and what the back-end answers.

export type LayoutMode = 'single' | 'repeat' | 'multiple';
export type PageScale = 'fit' | 'actual' | 'shrink' | 'custom';

/** The print settings record of the print commands. */
export interface Settings {
  printer: string;
  paper: number;
  landscape: boolean;
  color: boolean;
  duplex: number;
  tray: number | null;
  scale: PageScale;
  percent: number;
  copies: number;
  copiesPerSheet: number;
  layoutMode: LayoutMode;
  collate: boolean;
  pages: number[];
  resolutionDpi: number;
}

export const defaultPrintSettings: Readonly<Settings> = Object.freeze({
  printer: '',
  paper: 9,
  landscape: false,
  color: true,
  duplex: 1,
  tray: null,
  scale: 'fit',
  percent: 100,
  copies: 1,
  copiesPerSheet: 1,
  layoutMode: 'single',
  collate: true,
  pages: [],
  resolutionDpi: 300,
});

export interface PrintDocumentInfo {
  name: string;
  currentPage: number;
  ready: boolean;
  error: string | null;
  lowResolution: boolean;
}

export type PrinterStatus = 'ready' | 'error' | 'paper-out' | 'offline';

export interface PrinterInfo {
  name: string;
  isDefault: boolean;
  status: PrinterStatus | string;
}

export interface PaperInfo {
  id: number;
  name: string;
  widthMm: number;
  heightMm: number;
}

export interface TrayInfo {
  id: number;
  name: string;
}

export interface PrinterCapabilities {
  papers: PaperInfo[];
  trays: TrayInfo[];
  color: boolean;
  duplex: boolean;
  defaultPaper: number;
  defaultLandscape: boolean;
  defaultColor: boolean;
  defaultDuplex: number;
  defaultTray: number | null;
}

/** The physical sheet and its printable area in millimetres, from the sheet's top-left corner. */
export interface SheetLayout {
  widthMm: number;
  heightMm: number;
  leftMm: number;
  topMm: number;
  printableWidthMm: number;
  printableHeightMm: number;
}

export interface PrintProgress {
  completed: number;
  total: number;
}

export type PageChoice = 'all' | 'current' | 'range';
export type PreviewZoom = 'fit' | '.5' | '1';
