// The thumbnail panel: one button per page, the current one marked and kept in view.

import { memo, useEffect, useRef } from 'react';
import { PanelLeftClose } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { PageStage } from './PageStage';
import { ScrollRootContext } from './scrollRoot';
import type { PDFDocumentProxy } from './pdfjs';
import type { Size } from './geometry';

export interface ThumbnailPanelProps {
  pdf: PDFDocumentProxy;
  current: number;
  rotation: number;
  fallback: Size;
  onGo: (page: number) => void;
  onHide: () => void;
}

const Thumb = memo(function Thumb({ pdf, page, active, rotation, fallback, onGo }: { pdf: PDFDocumentProxy; page: number; active: boolean; rotation: number; fallback: Size; onGo: (page: number) => void }) {
  return (
    <button type="button" className={`thumb${active ? ' active' : ''}`} data-page={page} aria-current={active ? 'page' : undefined} onClick={() => onGo(page)}>
      <PageStage pdf={pdf} page={page} scale={1} query="" width={fallback.width} height={fallback.height} thumbnail rotation={rotation} />
      <span data-no-translate>{page}</span>
    </button>
  );
});

export function ThumbnailPanel({ pdf, current, rotation, fallback, onGo, onHide }: ThumbnailPanelProps) {
  const { tr } = useTranslation();
  const listRef = useRef<HTMLDivElement | null>(null);
  const root = useRef<HTMLElement | null>(null);
  root.current = listRef.current;
  useEffect(() => {
    listRef.current?.querySelector('.thumb.active')?.scrollIntoView({ block: 'nearest', inline: 'nearest', behavior: 'instant' as ScrollBehavior });
  }, [current, pdf]);
  const pages = Array.from({ length: pdf.numPages }, (_, i) => i + 1);
  return (
    <aside className="thumb-panel">
      {tr(
        <div className="thumb-head">
          <span>Pages</span>
          <button type="button" className="icon-btn" title="Hide thumbnails" aria-label="Hide thumbnails" onClick={onHide}>
            <PanelLeftClose size={17} />
          </button>
        </div>,
      )}
      <div
        className="thumb-list"
        ref={(el) => {
          listRef.current = el;
          root.current = el;
        }}
      >
        <ScrollRootContext.Provider value={root}>
          {pages.map((n) => (
            <Thumb key={n} pdf={pdf} page={n} active={n === current} rotation={rotation} fallback={fallback} onGo={onGo} />
          ))}
        </ScrollRootContext.Provider>
      </div>
    </aside>
  );
}
