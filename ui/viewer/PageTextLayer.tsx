// The selectable text over a page: pdf.js's text layer, lined up through --scale-factor.

import { useEffect, useRef } from 'react';
import { useDocumentContext } from '../foundation/documentTypes';
import { addRotation } from '../document/loading';
import { LAYOUT_PX_PER_PT } from './geometry';
import { pageTextContent } from './textSearch';
import { attachSelectionEnd } from './textSelection';
import { pdfjs, type PDFDocumentProxy } from '../document/pdfjs';

export interface PageTextLayerProps {
  pdf: PDFDocumentProxy;
  page: number;
  scale: number;
  rotation: number;
}

export function PageTextLayer({ pdf, page, scale, rotation }: PageTextLayerProps) {
  const ref = useRef<HTMLDivElement>(null);
  const context = useDocumentContext();
  const selectable = context?.tool === 'select' || (context?.tool === 'highlight' && context.highlightMode === 'text');

  useEffect(() => {
    const container = ref.current;
    if (!container) return;
    let layer: InstanceType<typeof pdfjs.TextLayer> | null = null;
    let detach: (() => void) | null = null;
    let gone = false;
    (async () => {
      const [proxy, content] = await Promise.all([pdf.getPage(page), pageTextContent(pdf, page)]);
      if (gone) return;
      const viewport = proxy.getViewport({ scale: scale * LAYOUT_PX_PER_PT, rotation: addRotation(proxy.rotate, rotation) });
      container.replaceChildren();
      container.parentElement?.style.setProperty('--scale-factor', String(viewport.scale));
      layer = new pdfjs.TextLayer({ textContentSource: content, container, viewport });
      await layer.render();
      if (!gone) detach = attachSelectionEnd(container);
    })().catch((e) => {
      if (!gone && (e as { name?: string })?.name !== 'AbortException') console.warn(`Text layer of page ${page} left out`, e);
    });
    return () => {
      gone = true;
      layer?.cancel();
      detach?.();
    };
  }, [pdf, page, scale, rotation]);

  return (
    <div className="page-text-layer" data-no-translate translate="no" style={{ position: 'absolute', inset: 0 }}>
      <div className="textLayer" ref={ref} style={{ pointerEvents: selectable ? 'auto' : 'none' }} />
    </div>
  );
}
