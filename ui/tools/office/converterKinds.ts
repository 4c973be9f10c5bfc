// The four kinds of the Office and HTML conversion screen: what each accepts, how it reads and
// converts a file, and the texts it shows.

export type ConverterKind = 'word' | 'excel' | 'powerpoint' | 'html';

export interface ConverterKindInfo {
  title: string;
  /** Accepted file name endings, lower case with the dot. */
  extensions: readonly string[];
  /** The browser file chooser's accept list (outside the desktop shell). */
  accept: string;
  lead: string;
  hints: readonly string[];
  /** Failure of a candidate whose name does not match the kind. */
  wrongName: string;
  emptyList: string;
}

const OFFICE_LEAD = 'Convert documents to separate PDF files.';
const OFFICE_HINT = 'Preserve original page and print settings.';
const OFFICE_EMPTY = 'Add Office documents or drop files here.';
export const UNSUPPORTED_OFFICE_FILE = 'Unsupported Office file';
export const CHOOSE_HTML_FILES = 'Choose HTML files.';
export const EMPTY_OFFICE_FILE = 'Empty Office file';

export const CONVERTER_KINDS: Readonly<Record<ConverterKind, ConverterKindInfo>> = {
  word: {
    title: 'Word to PDF',
    extensions: ['.doc', '.docx', '.odt'],
    accept: '.doc,.docx,.odt',
    lead: OFFICE_LEAD,
    hints: [OFFICE_HINT],
    wrongName: UNSUPPORTED_OFFICE_FILE,
    emptyList: OFFICE_EMPTY,
  },
  excel: {
    title: 'Excel to PDF',
    extensions: ['.xls', '.xlsx', '.ods'],
    accept: '.xls,.xlsx,.ods',
    lead: OFFICE_LEAD,
    hints: ['Original workbook files are never modified.', 'All visible sheets use their saved print areas.'],
    wrongName: UNSUPPORTED_OFFICE_FILE,
    emptyList: OFFICE_EMPTY,
  },
  powerpoint: {
    title: 'PowerPoint to PDF',
    extensions: ['.ppt', '.pptx', '.odp'],
    accept: '.ppt,.pptx,.odp',
    lead: OFFICE_LEAD,
    hints: [OFFICE_HINT],
    wrongName: UNSUPPORTED_OFFICE_FILE,
    emptyList: OFFICE_EMPTY,
  },
  html: {
    title: 'HTML to PDF',
    extensions: ['.htm', '.html'],
    accept: '.html,.htm',
    lead: 'Convert HTML documents with linked images and CSS.',
    hints: ['Linked images and CSS load from the original HTML folder.'],
    wrongName: CHOOSE_HTML_FILES,
    emptyList: 'Add HTML documents or drop files here.',
  },
};

/** True when the file name ends in one of the kind's extensions (any case). */
export function acceptsName(kind: ConverterKind, name: string): boolean {
  const lower = name.toLowerCase();
  return CONVERTER_KINDS[kind].extensions.some((ext) => lower.endsWith(ext));
}

/** The output name of a converted file: its last extension replaced by ".pdf". */
export function pdfNameFor(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot > 0 ? name.slice(0, dot) : name) + '.pdf';
}

/** Spreadsheet page settings sent with an Excel conversion. */
export interface ExcelSettings {
  pageSize: 'source' | 'A4' | 'Letter';
  orientation: 'source' | 'portrait' | 'landscape';
  scale: 'source' | 'width' | 'sheet';
}

/** Page settings of an HTML conversion. */
export interface HtmlSettings {
  pageSize: 'A4' | 'Letter';
  landscape: boolean;
  marginMm: number;
  background: boolean;
}

export const DEFAULT_EXCEL_SETTINGS: ExcelSettings = { pageSize: 'source', orientation: 'source', scale: 'source' };
export const DEFAULT_HTML_SETTINGS: HtmlSettings = { pageSize: 'A4', landscape: false, marginMm: 12, background: true };

/** Whether each result keeps all its pages or only those of the range text. */
export type PageMode = 'all' | 'range';
