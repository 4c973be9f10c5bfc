// A pdf.js document for a byte buffer while a component shows it; destroyed when the bytes change
// or the component goes.

import { useEffect, useState } from 'react';
import { loadPdfDocument } from '../../document/loading';
import type { PDFDocumentProxy } from '../../document/pdfjs';

export type DocumentState = { status: 'loading' } | { status: 'ready'; pdf: PDFDocumentProxy } | { status: 'failed' };

/** Opens the bytes (when `enabled`) and answers the document's state. */
export function usePdfDocument(bytes: Uint8Array | undefined, enabled = true): DocumentState {
  const [state, setState] = useState<DocumentState>({ status: 'loading' });
  useEffect(() => {
    if (!bytes || !enabled) return;
    let live = true;
    let opened: PDFDocumentProxy | null = null;
    setState({ status: 'loading' });
    loadPdfDocument(bytes).then(
      (pdf) => {
        if (!live) {
          pdf.destroy().catch(() => {});
          return;
        }
        opened = pdf;
        setState({ status: 'ready', pdf });
      },
      () => {
        if (live) setState({ status: 'failed' });
      },
    );
    return () => {
      live = false;
      opened?.destroy().catch(() => {});
    };
  }, [bytes, enabled]);
  return state;
}
