// The preview of one file of the compression batch: its pages before and after, at a chosen zoom.

import { useEffect, useRef, useState } from 'react';
import { ArrowLeft, ZoomIn, ZoomOut } from 'lucide-react';
import { useTranslation } from '../../i18n/LanguageProvider';
import { userText } from '../../i18n/userText';
import { PagePreview } from '../../viewer/PagePreview';
import { inputSize, outputSize, reductionPercent, type CompressionItem } from './compressionItem';
import { formatFileSize } from './levels';

const ZOOM_STEP = 0.25;
const ZOOM_MIN = 0.25;
const ZOOM_MAX = 3;

/** The zoom one step in or out, within 25% and 300%. */
export function stepPreviewZoom(zoom: number, direction: 1 | -1): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round((zoom + direction * ZOOM_STEP) * 100) / 100));
}

export interface CompressionPreviewProps {
  item: CompressionItem;
  onBack(): void;
}

export function CompressionPreview({ item, onBack }: CompressionPreviewProps) {
  const { t, tr } = useTranslation();
  const [view, setView] = useState<'original' | 'compressed'>('original');
  const [zoom, setZoom] = useState(1);
  const [page, setPage] = useState(1);
  const reader = useRef<HTMLDivElement>(null);
  const count = item.pdf.numPages;

  // A new result shows the original again.
  useEffect(() => setView('original'), [item.result]);
  // Another page starts at its top left.
  useEffect(() => {
    reader.current?.scrollTo({ top: 0, left: 0 });
  }, [page]);

  const compressed = view === 'compressed' && item.resultPdf;
  const reduction = item.result ? reductionPercent(inputSize(item), outputSize(item)!) : null;

  return (
    <div className="compress-preview">
      <div className="compress-view-toolbar">
        {tr(
          <button type="button" onClick={onBack}>
            <ArrowLeft size={16} aria-hidden="true" />
            Back to files
          </button>,
        )}
        {userText(item.name, 'compress-preview-title', item.name)}
        <div className="compress-view-switch" role="group">
          {tr(
            <>
              <button type="button" className={view === 'original' ? 'selected' : undefined} aria-pressed={view === 'original'} onClick={() => setView('original')}>
                Original
              </button>
              <button type="button" className={view === 'compressed' ? 'selected' : undefined} aria-pressed={view === 'compressed'} disabled={!item.resultPdf} onClick={() => setView('compressed')}>
                Compressed
              </button>
            </>,
          )}
        </div>
        <button type="button" title={t('Zoom out')} aria-label={t('Zoom out')} disabled={zoom <= ZOOM_MIN} onClick={() => setZoom((z) => stepPreviewZoom(z, -1))}>
          <ZoomOut size={16} />
        </button>
        <span className="compress-zoom" data-no-translate>
          {Math.round(zoom * 100)}%
        </span>
        <button type="button" title={t('Zoom in')} aria-label={t('Zoom in')} disabled={zoom >= ZOOM_MAX} onClick={() => setZoom((z) => stepPreviewZoom(z, 1))}>
          <ZoomIn size={16} />
        </button>
        <button type="button" title={t('Previous page')} aria-label={t('Previous page')} disabled={page <= 1} onClick={() => setPage((p) => Math.max(1, p - 1))}>
          ‹
        </button>
        <span className="compress-page" data-no-translate>
          {page} / {count}
        </span>
        <button type="button" title={t('Next page')} aria-label={t('Next page')} disabled={page >= count} onClick={() => setPage((p) => Math.min(count, p + 1))}>
          ›
        </button>
      </div>
      <div className="compress-reader" ref={reader}>
        {compressed ? (
          <PagePreview key="compressed" className="compress-canvas" pdf={item.resultPdf!} page={Math.min(page, item.resultPdf!.numPages)} zoom={zoom} />
        ) : (
          <PagePreview key="original" className="compress-canvas" pdf={item.pdf} page={page} zoom={zoom} path={item.path} bytes={item.path ? item.bytes : undefined} />
        )}
      </div>
      <p className="compress-sizes" data-no-translate>
        {formatFileSize(inputSize(item))} → {item.result ? formatFileSize(outputSize(item)!) : '—'}
        {reduction !== null && ` · ${reduction}% ${t('smaller')}`}
      </p>
    </div>
  );
}
