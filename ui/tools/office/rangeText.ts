// Whether a page-range text is well formed before any document is known: not blank, and every
// piece between commas a page or a range ("2", "2-4", "2 - 4"). Pages outside a document are
// found per document when the range is applied.

const PIECE = /^\d+(?:\s*-\s*\d+)?$/;

export function rangeTextValid(text: string): boolean {
  if (text.trim() === '') return false;
  return text.split(',').every((piece) => PIECE.test(piece.trim()));
}
