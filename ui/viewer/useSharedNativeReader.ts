// The native reader a page image draws through: shared for the document while the image is active
// and given back when it stops, changes document or unmounts.

import { useEffect, useState } from 'react';
import { shareNativeReader, type SharedNativeReader } from './nativeSeam';
import type { PDFDocumentProxy } from '../document/pdfjs';

/** The shared native reader of `pdf`, or null while inactive or when there is no file to read. */
export function useSharedNativeReader(active: boolean, pdf: PDFDocumentProxy, path?: string, bytes?: Uint8Array): SharedNativeReader | null {
  const [shared, setShared] = useState<SharedNativeReader | null>(null);
  useEffect(() => {
    if (!active || !path || !bytes) {
      setShared(null);
      return;
    }
    const reader = shareNativeReader(pdf, path, bytes);
    setShared(reader);
    return () => reader.release();
  }, [active, pdf, path, bytes]);
  return shared;
}
