// The thumbnail panel: one button per page, the current one marked and kept in view. Only the
// thumbnails near the list's view have their stage mounted; the others are empty boxes of their size.

import { memo, useEffect, useRef } from 'react';
import { PanelLeftClose } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { PageStage } from './PageStage';
import { ScrollRootContext } from './scrollRoot';
import { isMounted, useMountWindow } from './mountWindow';
import { knownPageSize } from './pageSize';
import type { PDFDocumentProxy } from './pdfjs';
import { stageBox, type Size } from './geometry';

export interface ThumbnailPanelProps {
  pdf: PDFDocumentProxy;
  current: number;
  rotation: number;
  fallback: Size;
  onGo: (page: number) => void;
  onHide: () => void;
}

const Thumb = memo(function Thumb({
  pdf,
  page,
  active,
  mounted,
  rotation,
  fallback,
  onGo,
}: {
  pdf: PDFDocumentProxy;
  page: number;
  active: boolean;
  mounted: boolean;
  rotation: number;
  fallback: Size;
  onGo: (page: number) => void;
}) {
  let stage;
  if (mounted) stage = <PageStage pdf={pdf} page={page} scale={1} query="" width={fallback.width} height={fallback.height} thumbnail rotation={rotation} />;
  else {
    const box = stageBox(knownPageSize(pdf, page, rotation) ?? fallback, 1, true);
    stage = <div className="thumb-stage" data-page={page} style={{ width: box.width, height: box.height, position: 'relative' }} />;
  }
  return (
    <button type="button" className={`thumb${active ? ' active' : ''}`} data-page={page} aria-current={active ? 'page' : undefined} onClick={() => onGo(page)}>
      {stage}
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
  const range = useMountWindow(listRef, listRef, pdf.numPages, (h) => h + 400, `${pdf.numPages}:${rotation}:${fallback.width}:${fallback.height}`);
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
            <Thumb key={n} pdf={pdf} page={n} active={n === current} mounted={isMounted(n, range, [current])} rotation={rotation} fallback={fallback} onGo={onGo} />
          ))}
        </ScrollRootContext.Provider>
      </div>
    </aside>
  );
}
