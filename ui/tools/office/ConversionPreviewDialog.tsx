// The print preview of converted spreadsheets: one kept output at a time, page by page, at a zoom
// of 50 % to 200 %, with saving from the dialog.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { ChevronLeft, ChevronRight, X, ZoomIn, ZoomOut } from 'lucide-react';
import { Modal } from '../../foundation/Modal';
import { useTranslation } from '../../i18n/LanguageProvider';
import type { RenderTask } from '../../document/pdfjs';
import type { OutputFile } from './conversionEntries';
import { usePdfDocument } from './usePdfDocument';

export const ZOOM_MIN = 50;
export const ZOOM_MAX = 200;
export const ZOOM_STEP = 25;
/** Width of the paper area before it has been measured. */
const DEFAULT_PAPER_WIDTH = 800;

/** The scale a preview page is drawn at: fitted to the paper area (at most 1.35), times the zoom. */
export function previewPageScale(pageWidth: number, paperWidth: number | null, zoomPercent: number): number {
  const w = Math.max(200, (paperWidth ?? DEFAULT_PAPER_WIDTH) - 48);
  return Math.min(w / pageWidth, 1.35) * (zoomPercent / 100);
}

export type DialogSaveResult = 'saved' | 'cancelled' | 'failed';

export interface ConversionPreviewDialogProps {
  outputs: readonly OutputFile[];
  /** Saves the kept outputs; the dialog closes once saved. */
  onSave(): Promise<DialogSaveResult>;
  onClose(): void;
}

export function ConversionPreviewDialog({ outputs, onSave, onClose }: ConversionPreviewDialogProps) {
  const { t, tr } = useTranslation();
  const [index, setIndex] = useState(0);
  const [page, setPage] = useState(1);
  const [zoom, setZoom] = useState(100);
  const [saving, setSaving] = useState(false);
  const [saveFailed, setSaveFailed] = useState(false);
  const [drawing, setDrawing] = useState(true);
  const [drawFailed, setDrawFailed] = useState(false);
  const [paperWidth, setPaperWidth] = useState<number | null>(null);
  const paperRef = useRef<HTMLDivElement>(null);
  const canvasHolder = useRef<HTMLDivElement>(null);
  const savingRef = useRef(false);

  const output = outputs[Math.min(index, outputs.length - 1)];
  const doc = usePdfDocument(output?.bytes);
  const pageCount = doc.status === 'ready' ? doc.pdf.numPages : null;

  useLayoutEffect(() => {
    const el = paperRef.current;
    if (!el) return;
    const measure = () => setPaperWidth(el.clientWidth > 0 ? el.clientWidth : null);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // Draws the shown page on a new canvas.
  useEffect(() => {
    const holder = canvasHolder.current;
    if (!holder) return;
    if (doc.status === 'failed') {
      holder.replaceChildren();
      setDrawing(false);
      setDrawFailed(true);
      return;
    }
    if (doc.status !== 'ready') {
      setDrawing(true);
      setDrawFailed(false);
      return;
    }
    let live = true;
    let task: RenderTask | null = null;
    setDrawing(true);
    setDrawFailed(false);
    (async () => {
      const proxy = await doc.pdf.getPage(page);
      const base = proxy.getViewport({ scale: 1 });
      const viewport = proxy.getViewport({ scale: previewPageScale(base.width, paperWidth, zoom) });
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.ceil(viewport.width));
      canvas.height = Math.max(1, Math.ceil(viewport.height));
      const ctx = canvas.getContext('2d');
      if (!ctx) throw new Error('Canvas 2D context unavailable');
      task = proxy.render({ canvasContext: ctx, viewport });
      await task.promise;
      if (!live) return;
      canvas.className = 'office-preview-canvas';
      canvas.dataset.page = String(page);
      canvas.dataset.zoom = String(zoom);
      holder.replaceChildren(canvas);
      setDrawing(false);
    })().catch(() => {
      if (!live) return;
      holder.replaceChildren();
      setDrawing(false);
      setDrawFailed(true);
    });
    return () => {
      live = false;
      task?.cancel();
    };
  }, [doc, page, zoom, paperWidth]);

  const choose = (next: number) => {
    setIndex(next);
    setPage(1);
    setZoom(100);
  };

  const save = async () => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setSaveFailed(false);
    try {
      const result = await onSave();
      if (result === 'failed') setSaveFailed(true);
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const saveLabel = outputs.length > 1 ? t('Save {0} PDFs').replace('{0}', String(outputs.length)) : t('Save PDF');

  return (
    <Modal
      label="PDF print preview"
      className="office-preview-dialog"
      backdropClassName="office-preview-backdrop"
      onEscape={() => {
        if (!savingRef.current) onClose();
      }}
    >
      {tr(
        <div className="office-preview-body">
          <header className="office-preview-header">
            <div>
              <h2>PDF print preview</h2>
              <p>Check the layout before saving.</p>
            </div>
            <button type="button" className="office-preview-close" aria-label="Close" title="Close" disabled={saving} onClick={onClose}>
              <X size={18} />
            </button>
          </header>
          <div className="office-preview-toolbar">
            <select aria-label="Document" value={index} onChange={(e) => choose(Number(e.target.value))} data-no-translate>
              {outputs.map((o, i) => (
                <option key={i} value={i}>
                  {o.name}
                </option>
              ))}
            </select>
            <button type="button" aria-label="Previous page" title="Previous page" disabled={page <= 1} onClick={() => setPage(page - 1)}>
              <ChevronLeft size={16} />
            </button>
            <span className="office-preview-page" data-no-translate>
              {page} / {pageCount ?? '…'}
            </span>
            <button type="button" aria-label="Next page" title="Next page" disabled={pageCount === null || page >= pageCount} onClick={() => setPage(page + 1)}>
              <ChevronRight size={16} />
            </button>
            <button type="button" aria-label="Zoom out" title="Zoom out" disabled={zoom <= ZOOM_MIN} onClick={() => setZoom(Math.max(ZOOM_MIN, zoom - ZOOM_STEP))}>
              <ZoomOut size={16} />
            </button>
            <span className="office-preview-zoom" data-no-translate>
              {zoom}%
            </span>
            <button type="button" aria-label="Zoom in" title="Zoom in" disabled={zoom >= ZOOM_MAX} onClick={() => setZoom(Math.min(ZOOM_MAX, zoom + ZOOM_STEP))}>
              <ZoomIn size={16} />
            </button>
          </div>
          <div className="office-preview-paper" ref={paperRef}>
            {drawing && !drawFailed && <p className="office-preview-note">Loading preview…</p>}
            {drawFailed && <p className="office-preview-note merge-error">Unable to display PDF preview.</p>}
            <div ref={canvasHolder} className="office-preview-page-holder" />
          </div>
          <footer className="office-preview-footer">
            <span>Preview and saved PDF use the same converted file.</span>
            {saveFailed && <span className="merge-error office-preview-save-error">Unable to save PDF.</span>}
            <button type="button" disabled={saving} onClick={onClose}>
              Back to settings
            </button>
            <button type="button" className="primary" disabled={saving} onClick={save} data-no-translate>
              {saveLabel}
            </button>
          </footer>
        </div>,
      )}
    </Modal>
  );
}
