// The thumbnail panel: one button per page, the current one marked and kept in view. Only the
// thumbnails near the list's view have their stage mounted; the others are empty boxes of their size.

import { memo, useEffect, useRef } from 'react';
import { PanelLeftClose } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { PageStage } from './PageStage';
import { ScrollRootContext } from './scrollRoot';
import { isMounted, useGrowingCount, useMountWindow } from './mountWindow';
import { knownPageSize } from './pageSize';
import type { PDFDocumentProxy } from '../document/pdfjs';
import { stageBox, type Size } from './geometry';

/** A button's height beyond its page box (padding, border, the number under it), and the list's gap. */
const THUMB_EXTRA = 31;
const THUMB_GAP = 12;

export interface ThumbnailPanelProps {
  pdf: PDFDocumentProxy;
  current: number;
  rotation: number;
  fallback: Size;
  /** False while the document's first page is being opened (and its size read): the list stays empty until then. */
  listed?: boolean;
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

export function ThumbnailPanel({ pdf, current, rotation, fallback, listed = true, onGo, onHide }: ThumbnailPanelProps) {
  const { tr } = useTranslation();
  const listRef = useRef<HTMLDivElement | null>(null);
  const root = useRef<HTMLElement | null>(null);
  root.current = listRef.current;
  // The active button is brought into view, also when the list is first laid out after opening.
  useEffect(() => {
    listRef.current?.querySelector('.thumb.active')?.scrollIntoView({ block: 'nearest', inline: 'nearest', behavior: 'instant' as ScrollBehavior });
  }, [current, pdf, listed]);
  // The buttons of a long document are added over a few tasks (the current page's at once).
  const count = listed ? pdf.numPages : 0;
  const grown = useGrowingCount(count);
  const shown = Math.min(count, Math.max(grown, current));
  const range = useMountWindow(listRef, listRef, shown, (h) => h + 400, `${shown}:${rotation}:${fallback.width}:${fallback.height}`);
  const pages = Array.from({ length: shown }, (_, i) => i + 1);
  let rest = null;
  if (shown < count) {
    // The buttons still to come, as one block of about their height.
    let height = 0;
    for (let n = shown + 1; n <= count; n++) height += stageBox(knownPageSize(pdf, n, rotation) ?? fallback, 1, true).height + THUMB_EXTRA + THUMB_GAP;
    rest = <div className="thumb-rest" aria-hidden style={{ flex: '0 0 auto', width: 1, height: height - THUMB_GAP }} />;
  }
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
          {rest}
        </ScrollRootContext.Provider>
      </div>
    </aside>
  );
}
