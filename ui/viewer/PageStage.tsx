// A page's place in the page stack or the thumbnail list: sized from the page (or a fallback size
// until it is known), drawn only while near the view or eager, a placeholder otherwise.

import { memo, useContext, useEffect, useRef, useState } from 'react';
import { PageCanvas } from './PageCanvas';
import { PagePlaceholder } from './PagePlaceholder';
import { PageLayersContext } from './pageLayers';
import { stageBox, type Size } from './geometry';
import { knownPageSize, pageSize } from './pageSize';
import { ScrollRootContext } from './scrollRoot';
import { observeVisibility } from './visibility';
import { fitScale as fitScaleOf } from './zoom';
import type { PDFDocumentProxy } from '../document/pdfjs';

const PAGE_MARGIN = '400px 0px 400px 0px';
const THUMB_MARGIN = '150px';
const PAGE_LEAVE_MS = 250;

export interface PageStageProps {
  pdf: PDFDocumentProxy;
  page: number;
  scale: number;
  /** Box width in pixels, only in mode "width". */
  fitWidth?: number;
  query: string;
  /** Fallback page size until the page's own is known. */
  width: number;
  height: number;
  thumbnail?: boolean;
  rotation?: number;
  onRecover?: (automatic: boolean) => void;
  eager?: boolean;
  staged?: boolean;
  backdropBytes?: Uint8Array | null;
  /** The page the view is opening or going to (its drawing goes first). */
  first?: boolean;
}

export const PageStage = memo(function PageStage({ pdf, page, scale, fitWidth, query, width, height, thumbnail = false, rotation = 0, onRecover, eager = false, staged = false, backdropBytes = null, first = false }: PageStageProps) {
  const root = useContext(ScrollRootContext);
  const { overlay: Overlay } = useContext(PageLayersContext);
  const ref = useRef<HTMLDivElement>(null);
  const [visible, setVisible] = useState(page === 1);
  // The page's own size; `failed` when it could not be read (the page then draws at the fallback
  // size and shows its own failure, never a blank box).
  // A size read already (page 1's, read while opening) is there at once.
  const [own, setOwn] = useState<(Size & { pdf: PDFDocumentProxy; page: number; rotation: number; failed?: boolean }) | null>(() => {
    const known = knownPageSize(pdf, page, rotation);
    return known ? { ...known, pdf, page, rotation } : null;
  });

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    let timer = 0;
    const off = observeVisibility(root.current, thumbnail ? THUMB_MARGIN : PAGE_MARGIN, el, (inView) => {
      clearTimeout(timer);
      if (inView) setVisible(true);
      else if (thumbnail) setVisible(false);
      else timer = window.setTimeout(() => setVisible(false), PAGE_LEAVE_MS);
    });
    return () => {
      clearTimeout(timer);
      off();
    };
  }, [root, thumbnail]);

  const wanted = visible || eager;
  const ownValid = own && own.pdf === pdf && own.page === page && own.rotation === rotation ? own : null;
  useEffect(() => {
    if (!wanted || ownValid) return;
    let alive = true;
    pageSize(pdf, page, rotation)
      .then((s) => {
        if (alive) setOwn({ ...s, pdf, page, rotation });
      })
      .catch(() => {
        if (alive) setOwn({ width, height, pdf, page, rotation, failed: true });
      });
    return () => {
      alive = false;
    };
  }, [wanted, ownValid, pdf, page, rotation]); // eslint-disable-line react-hooks/exhaustive-deps

  // While the size of a new document's page is read (after a save, an undo, a repair), the page
  // keeps the size and the image it had: it stays drawn, and draws anew once the size is known.
  const ownKept = own && own.page === page && own.rotation === rotation && !own.failed ? own : null;
  const size = ownValid && !ownValid.failed ? ownValid : (ownKept ?? { width, height });
  const pageScale = fitWidth !== undefined && !thumbnail ? fitScaleOf(fitWidth, size.width) : scale;
  const box = stageBox(size, pageScale, thumbnail, thumbnail ? undefined : fitWidth);
  const drawn = wanted && (fitWidth === undefined || thumbnail || ownValid !== null || ownKept !== null);
  const hold = !thumbnail && fitWidth !== undefined && ownValid === null;
  const exposedFit = fitWidth !== undefined && ownValid && !ownValid.failed ? pageScale : undefined;

  let content;
  if (drawn) {
    content = (
      <>
        <PageCanvas pdf={pdf} page={page} scale={pageScale} thumbnail={thumbnail} query={query} rotation={rotation} box={box} backdropBytes={backdropBytes} onRecover={onRecover} first={first} hold={hold} />
        {!thumbnail && Overlay && <Overlay pdf={pdf} page={page} scale={pageScale} rotation={rotation} />}
      </>
    );
  } else if (thumbnail) {
    content = <div className="thumb-placeholder" style={{ width: box.width, height: box.height }} />;
  } else {
    content = <PagePlaceholder pdf={pdf} page={page} rotation={rotation} query={query} width={box.width} height={box.height} backdropBytes={backdropBytes} />;
  }

  const className = thumbnail ? 'thumb-stage' : `page-stage${staged ? ' page-staged' : ''}`;
  return (
    <div
      ref={ref}
      className={className}
      data-page={page}
      data-fit-scale={exposedFit}
      data-scale={pageScale}
      style={{ width: box.width, height: box.height, position: 'relative' }}
      aria-hidden={staged || undefined}
    >
      {content}
    </div>
  );
});
