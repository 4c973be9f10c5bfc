// The damaged-file sentence and its error, apart from the parsers' error classes, so that code which
// must not load pdf-lib (the parse worker's runner) can pass it on.

export const DAMAGED_PDF = 'This PDF is damaged and could not be read.';

/** A document that could not be read or changed; its message is `DAMAGED_PDF`. */
export class DamagedPdfError extends Error {
  constructor() {
    super(DAMAGED_PDF);
    this.name = 'DamagedPdfError';
  }
}
