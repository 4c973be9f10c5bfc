// The editor layer over one rendered page: it draws the page's marks from their appearances, and
// handles drawing, selecting, moving, resizing, turning, line ends, text boxes, text highlights and
// signature placement. Positions here are view pixels of the page's viewport.

import { useCallback, useContext, useEffect, useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from 'react';
import { RotateCw } from 'lucide-react';
import { useDocumentContext } from '../../foundation/documentTypes';
import { useTranslation } from '../../i18n/LanguageProvider';
import { LAYOUT_PX_PER_PT } from '../../viewer/geometry';
import { addRotation } from '../../document/loading';
import { PageTextLayer } from '../../viewer/PageTextLayer';
import { ScrollRootContext } from '../../viewer/scrollRoot';
import type { PageViewport, PDFDocumentProxy } from '../../document/pdfjs';
import { cachedAppearance, linePointsOf, pngDataUrl } from '../appearance';
import { listPageAnnotations } from '../annotationStore';
import { annotationBounds, normaliseAngle, toLineRecord, type AnnotationKind, type AnnotationRecord, type PdfRect, type Point } from '../../document/records/model';
import { EditDialog } from './EditDialog';
import {
  clamp,
  DRAW_THRESHOLD_PX,
  lineFractions,
  mergeLineRects,
  MOVE_THRESHOLD_PX,
  movedBox,
  resizedBox,
  signatureBox,
  snapEnd,
  textBox,
  turnedRotation,
  type Box,
} from './overlayGeometry';

export interface AnnotationOverlayProps {
  pdf: PDFDocumentProxy;
  page: number;
  scale: number;
  rotation: number;
}

type Drag =
  | { type: 'pan'; x: number; y: number }
  | { type: 'draw'; start: Point; end: Point; shift: boolean }
  | { type: 'move' | 'resize' | 'turn'; record: AnnotationRecord; press: Point; pointer: Point; travelled: boolean; shift: boolean }
  | { type: 'line'; record: AnnotationRecord; which: 0 | 1; press: Point; pointer: Point; shift: boolean };

interface Preview {
  id: string;
  rect?: PdfRect;
  rotation?: number;
  line?: [Point, Point];
}

interface Editing {
  record: AnnotationRecord;
  isNew: boolean;
}

const dataUrls = new WeakMap<Uint8Array, string>();
function dataUrlOf(png: Uint8Array): string {
  let url = dataUrls.get(png);
  if (!url) {
    url = pngDataUrl(png);
    dataUrls.set(png, url);
  }
  return url;
}

const isLine = (r: AnnotationRecord) => r.kind === 'shape' && (r.style.shape === 'line' || r.style.shape === 'arrow');

export function AnnotationOverlay({ pdf, page, scale, rotation }: AnnotationOverlayProps) {
  const ctx = useDocumentContext();
  const { t, tr } = useTranslation();
  const scrollRoot = useContext(ScrollRootContext);
  const layerRef = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState<PageViewport | null>(null);
  const [records, setRecords] = useState<AnnotationRecord[]>([]);
  const [images, setImages] = useState<Map<string, string>>(new Map());
  const [preview, setPreview] = useState<Preview | null>(null);
  const [draft, setDraft] = useState<{ start: Point; end: Point } | null>(null);
  const [placement, setPlacement] = useState<Box | null>(null);
  const [editing, setEditing] = useState<Editing | null>(null);
  const drag = useRef<Drag | null>(null);
  const frame = useRef(0);
  // The record under the last press: the layer captures the pointer during a drag, so a double
  // click arrives at the layer rather than at the record's hit area.
  const pressed = useRef<AnnotationRecord | null>(null);

  const tool = ctx?.tool ?? 'hand';
  const highlightMode = ctx?.highlightMode ?? 'text';
  const textTool = tool === 'select' || (tool === 'highlight' && highlightMode === 'text');
  const editsList = ctx?.edits?.[page];
  const bytes = ctx?.bytes;
  const ctxRef = useRef(ctx);
  ctxRef.current = ctx;

  useEffect(() => {
    let alive = true;
    pdf
      .getPage(page)
      .then((proxy) => {
        if (alive) setViewport(proxy.getViewport({ scale: scale * LAYOUT_PX_PER_PT, rotation: addRotation(proxy.rotate, rotation) }));
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [pdf, page, scale, rotation]);

  // The page's list: the tab's edits for the page, else what the file holds; a load whose inputs
  // changed before it finished is dropped, and a failed one keeps the previous list.
  useEffect(() => {
    if (!bytes) return;
    let alive = true;
    (async () => {
      const list = editsList ?? (await listPageAnnotations(pdf, bytes, page));
      const pngs = await Promise.all(list.map((r) => cachedAppearance(r)));
      if (!alive) return;
      setRecords(list);
      setImages(new Map(list.map((r, i) => [r.id, dataUrlOf(pngs[i])])));
      setPreview(null);
    })().catch((error) => console.error(`Marks of page ${page} could not be shown`, error));
    return () => {
      alive = false;
    };
  }, [bytes, editsList, pdf, page]);

  // Changing tool or highlight mode ends any drag, drops the draft and clears the text selection.
  const firstTool = useRef(true);
  useEffect(() => {
    if (firstTool.current) {
      firstTool.current = false;
      return;
    }
    drag.current = null;
    setDraft(null);
    setPlacement(null);
    setPreview(null);
    window.getSelection()?.removeAllRanges();
  }, [tool, highlightMode]);

  // The edit dialog holds the main window's draft flag while it is open.
  const drafting = editing !== null;
  useEffect(() => {
    if (!drafting) return;
    const c = ctxRef.current;
    c?.draft(true);
    return () => c?.draft(false);
  }, [drafting]);

  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  // ---- geometry ---------------------------------------------------------------------------------
  const width = viewport?.width ?? 0;
  const height = viewport?.height ?? 0;
  const viewAngle = viewport ? normaliseAngle(viewport.rotation) : 0;

  const toView = useCallback((x: number, y: number): Point => (viewport ? (viewport.convertToViewportPoint(x, y) as Point) : [0, 0]), [viewport]);
  const toPage = useCallback((p: Point): Point => (viewport ? (viewport.convertToPdfPoint(p[0], p[1]) as Point) : [0, 0]), [viewport]);
  const viewBox = useCallback(
    (rect: PdfRect): Box => {
      const a = toView(rect[0], rect[1]);
      const b = toView(rect[2], rect[3]);
      return { left: Math.min(a[0], b[0]), top: Math.min(a[1], b[1]), width: Math.abs(b[0] - a[0]), height: Math.abs(b[1] - a[1]) };
    },
    [toView],
  );
  const pageRect = (box: Box, minSide = 0): PdfRect => {
    const a = toPage([box.left, box.top]);
    const b = toPage([box.left + box.width, box.top + box.height]);
    const x1 = Math.min(a[0], b[0]);
    const y1 = Math.min(a[1], b[1]);
    return [x1, y1, Math.max(Math.max(a[0], b[0]), x1 + minSide), Math.max(Math.max(a[1], b[1]), y1 + minSide)];
  };

  const pointOf = (e: { clientX: number; clientY: number }): Point => {
    const r = layerRef.current!.getBoundingClientRect();
    return [clamp(e.clientX - r.left, 0, width), clamp(e.clientY - r.top, 0, height)];
  };

  // ---- commits ----------------------------------------------------------------------------------
  const commit = async (committed: AnnotationRecord[], removedIds: string[] = [], keepPreview = false) => {
    const c = ctxRef.current;
    if (!c) return false;
    const ok = await c.commit(page, committed, removedIds);
    if (!ok && keepPreview) setPreview(null);
    return ok;
  };

  const newRecord = (kind: AnnotationKind, a: Point, b: Point): AnnotationRecord => {
    const style = { ...ctx!.style };
    const minSide = Math.max(1, style.stroke + 2);
    const box = { left: Math.min(a[0], b[0]), top: Math.min(a[1], b[1]), width: Math.abs(b[0] - a[0]), height: Math.abs(b[1] - a[1]) };
    const record: AnnotationRecord = {
      id: crypto.randomUUID(),
      kind,
      rect: pageRect(box, minSide),
      angle: viewAngle as AnnotationRecord['angle'],
      text: '',
      style,
      reverseX: b[0] < a[0],
      reverseY: b[1] < a[1],
    };
    if (kind === 'shape' && (style.shape === 'line' || style.shape === 'arrow')) Object.assign(record, lineFractions(a, b));
    return record;
  };

  const lineStyle = () => ctx?.style.shape === 'line' || ctx?.style.shape === 'arrow';

  // ---- pointer ----------------------------------------------------------------------------------
  const schedule = (apply: () => void) => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      apply();
    });
  };

  const previewOf = (d: Drag): Preview | null => {
    if (d.type === 'move') {
      const box = viewBox(d.record.rect);
      const moved = movedBox(box, d.pointer[0] - d.press[0], d.pointer[1] - d.press[1], width, height);
      if (d.record.linePoints) {
        const [p, q] = d.record.linePoints.map(([x, y]) => toView(x, y)) as [Point, Point];
        const lb = { left: Math.min(p[0], q[0]), top: Math.min(p[1], q[1]), width: Math.abs(q[0] - p[0]), height: Math.abs(q[1] - p[1]) };
        const lm = movedBox(lb, d.pointer[0] - d.press[0], d.pointer[1] - d.press[1], width, height);
        const shift = (pt: Point): Point => toPage([pt[0] + lm.left - lb.left, pt[1] + lm.top - lb.top]);
        const line = toLineRecord(d.record, shift(p), shift(q));
        return { id: d.record.id, rect: line.rect, rotation: 0, line: line.linePoints };
      }
      return { id: d.record.id, rect: pageRect(moved) };
    }
    if (d.type === 'resize') {
      const box = viewBox(d.record.rect);
      const aspect = d.record.kind === 'signature' ? box.width / box.height : undefined;
      return { id: d.record.id, rect: pageRect(resizedBox(box, d.pointer, d.record.rotation ?? 0, width, height, aspect)) };
    }
    if (d.type === 'turn') {
      const box = viewBox(d.record.rect);
      const centre: Point = [box.left + box.width / 2, box.top + box.height / 2];
      return { id: d.record.id, rotation: turnedRotation(centre, d.press, d.pointer, d.record.rotation ?? 0) };
    }
    if (d.type === 'line') {
      const points = linePointsOf(d.record).map(([x, y]) => toView(x, y)) as [Point, Point];
      const other = points[1 - d.which];
      points[d.which] = snapEnd(other, d.pointer, d.shift);
      return { id: d.record.id, line: [toPage(points[0]), toPage(points[1])] };
    }
    return null;
  };

  const onLayerPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    pressed.current = null;
    const c = ctx;
    if (!c || !viewport || c.busy || e.button !== 0 || editing) return;
    if ((e.target as Element).closest('button, input, textarea, select, .annotation-dialog')) return;
    if (textTool) return;
    const p = pointOf(e);
    if (tool === 'signature' && c.signature) {
      const s = c.signature;
      const box = signatureBox(p, s.width, s.height, width, height);
      const record: AnnotationRecord = { ...newRecord('signature', [box.left, box.top], [box.left + box.width, box.top + box.height]), imageData: s.data, text: s.name };
      delete record.reverseX;
      delete record.reverseY;
      record.rect = pageRect(box);
      setPlacement(null);
      void commit([record]);
      return;
    }
    layerRef.current?.setPointerCapture(e.pointerId);
    if (tool === 'hand') {
      drag.current = { type: 'pan', x: e.clientX, y: e.clientY };
      c.select(page);
      return;
    }
    drag.current = { type: 'draw', start: p, end: p, shift: e.shiftKey };
  };

  const startOnRecord = (e: ReactPointerEvent, type: 'move' | 'resize' | 'turn', record: AnnotationRecord) => {
    e.stopPropagation();
    const c = ctx;
    if (!c || c.busy || e.button !== 0 || editing) return;
    if (type === 'move') {
      c.select(page, record);
      pressed.current = record;
    }
    const p = pointOf(e);
    layerRef.current?.setPointerCapture(e.pointerId);
    drag.current = { type, record, press: p, pointer: p, travelled: false, shift: e.shiftKey };
  };

  const startOnLineEnd = (e: ReactPointerEvent, record: AnnotationRecord, which: 0 | 1) => {
    e.stopPropagation();
    if (!ctx || ctx.busy || e.button !== 0) return;
    const p = pointOf(e);
    layerRef.current?.setPointerCapture(e.pointerId);
    drag.current = { type: 'line', record, which, press: p, pointer: p, shift: e.shiftKey };
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) {
      if (tool === 'signature' && ctx?.signature && viewport) {
        const s = ctx.signature;
        const p = pointOf(e);
        schedule(() => setPlacement(signatureBox(p, s.width, s.height, width, height)));
      }
      return;
    }
    if (d.type === 'pan') {
      const root = scrollRoot.current;
      root?.scrollBy(d.x - e.clientX, d.y - e.clientY);
      d.x = e.clientX;
      d.y = e.clientY;
      return;
    }
    const p = pointOf(e);
    d.shift = e.shiftKey;
    if (d.type === 'draw') {
      d.end = lineStyle() ? snapEnd(d.start, p, e.shiftKey) : p;
      const snapshot = { start: d.start, end: d.end };
      schedule(() => drag.current === d && setDraft(snapshot));
      return;
    }
    d.pointer = p;
    if (d.type !== 'line' && !d.travelled) {
      if (Math.hypot(p[0] - d.press[0], p[1] - d.press[1]) <= MOVE_THRESHOLD_PX) return;
      d.travelled = true;
    }
    schedule(() => {
      if (drag.current === d) setPreview(previewOf(d));
    });
  };

  const finishDraw = (d: Extract<Drag, { type: 'draw' }>) => {
    const c = ctx!;
    setDraft(null);
    if (tool === 'text' || tool === 'note') {
      const box = tool === 'text' ? textBox(d.start, 220, 65, width, height) : textBox(d.start, 170, 100, width, height);
      const record = newRecord(tool, [box.left, box.top], [box.left + box.width, box.top + box.height]);
      setEditing({ record, isNew: true });
      return;
    }
    if (Math.hypot(d.end[0] - d.start[0], d.end[1] - d.start[1]) <= DRAW_THRESHOLD_PX) return;
    const kind: AnnotationKind | null = tool === 'shape' ? 'shape' : tool === 'blur' ? 'blur' : tool === 'highlight' && highlightMode === 'area' ? 'highlight' : null;
    if (!kind) return;
    let record = newRecord(kind, d.start, d.end);
    if (kind === 'shape' && (c.style.shape === 'line' || c.style.shape === 'arrow')) record = toLineRecord(record, toPage(d.start), toPage(d.end));
    void commit([record]);
  };

  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    drag.current = null;
    if (layerRef.current?.hasPointerCapture(e.pointerId)) layerRef.current.releasePointerCapture(e.pointerId);
    cancelAnimationFrame(frame.current);
    frame.current = 0;
    if (!d || !ctx) return;
    if (d.type === 'pan') return;
    if (d.type === 'draw') return finishDraw(d);
    if (d.type !== 'line' && !d.travelled) return;
    const p = previewOf(d);
    if (!p) return;
    setPreview(p);
    const record = d.record;
    if (d.type === 'line') {
      void commit([toLineRecord(record, p.line![0], p.line![1])], [], true);
    } else if (d.type === 'turn') {
      void commit([{ ...record, rotation: p.rotation }], [], true);
    } else if (p.line) {
      void commit([toLineRecord(record, p.line[0], p.line[1])], [], true);
    } else {
      void commit([{ ...record, rect: p.rect! }], [], true);
    }
  };

  const onPointerCancel = () => {
    drag.current = null;
    setDraft(null);
    setPreview(null);
  };

  // ---- text highlights --------------------------------------------------------------------------
  const textLayerRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!(tool === 'highlight' && highlightMode === 'text')) return;
    const onUp = () => {
      setTimeout(() => {
        const c = ctxRef.current;
        const layer = layerRef.current;
        const text = textLayerRef.current;
        const selection = window.getSelection();
        if (!c || !layer || !text || !viewport || c.busy || !selection || selection.isCollapsed || selection.rangeCount === 0) return;
        const range = selection.getRangeAt(0);
        if (!text.contains(range.startContainer) || !text.contains(range.endContainer)) return;
        const origin = layer.getBoundingClientRect();
        const boxes: Box[] = [];
        const walker = document.createTreeWalker(range.commonAncestorContainer, NodeFilter.SHOW_TEXT);
        const nodes: Text[] = [];
        if (range.commonAncestorContainer.nodeType === Node.TEXT_NODE) nodes.push(range.commonAncestorContainer as Text);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) if (range.intersectsNode(n)) nodes.push(n as Text);
        for (const node of nodes) {
          const part = document.createRange();
          part.selectNodeContents(node);
          if (node === range.startContainer) part.setStart(node, range.startOffset);
          if (node === range.endContainer) part.setEnd(node, range.endOffset);
          for (const r of Array.from(part.getClientRects())) {
            const left = clamp(r.left - origin.left, 0, width);
            const top = clamp(r.top - origin.top, 0, height);
            const right = clamp(r.right - origin.left, 0, width);
            const bottom = clamp(r.bottom - origin.top, 0, height);
            if (right - left > 1 && bottom - top > 1) boxes.push({ left, top, width: right - left, height: bottom - top });
          }
        }
        const lines = mergeLineRects(boxes);
        if (lines.length === 0) return;
        const selected = selection.toString();
        selection.removeAllRanges();
        const made = lines.map((b) => ({ ...newRecord('highlight', [b.left, b.top], [b.left + b.width, b.top + b.height]), text: selected, reverseX: false, reverseY: false }));
        void commit(made);
      }, 0);
    };
    document.addEventListener('pointerup', onUp);
    return () => document.removeEventListener('pointerup', onUp);
  }); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- render -----------------------------------------------------------------------------------
  if (!ctx || !viewport) return null;
  const selectedId = ctx.selected?.page === page ? ctx.selected.item.id : null;

  const layerStyle = { width, height, '--scale-factor': String(viewport.scale) } as CSSProperties;
  const classes = ['annotation-layer', `tool-${tool}`];
  if (tool === 'highlight' && highlightMode === 'area') classes.push('highlight-area');

  const shown = (record: AnnotationRecord): AnnotationRecord => {
    if (preview?.id !== record.id) return record;
    return { ...record, rect: preview.rect ?? record.rect, rotation: preview.rotation ?? record.rotation, linePoints: preview.line ?? record.linePoints };
  };

  const imageStyle = (record: AnnotationRecord, extraTurn: number): CSSProperties => {
    const b = viewBox(annotationBounds(record));
    const sideways = viewAngle === 90 || viewAngle === 270;
    return {
      position: 'absolute',
      left: b.left + b.width / 2,
      top: b.top + b.height / 2,
      width: sideways ? b.height : b.width,
      height: sideways ? b.width : b.height,
      transform: `translate(-50%, -50%) rotate(${viewAngle + extraTurn}deg)`,
    };
  };

  const lineDrag = preview?.line && drag.current?.type === 'line' ? preview : null;

  return (
    <div
      ref={layerRef}
      className={classes.join(' ')}
      style={layerStyle}
      data-page={page}
      onPointerDown={onLayerPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
      onPointerLeave={() => setPlacement(null)}
      onDoubleClick={() => {
        const record = pressed.current;
        if (record && (record.kind === 'text' || record.kind === 'note') && !ctx.busy) setEditing({ record, isNew: false });
      }}
    >
      {textTool && (
        <div ref={textLayerRef} className="annotation-text-layer">
          <PageTextLayer pdf={pdf} page={page} scale={scale} rotation={rotation} />
        </div>
      )}
      {records.map((original) => {
        const record = shown(original);
        const src = images.get(original.id);
        if (!src || (lineDrag && lineDrag.id === original.id)) return null;
        const extra = preview?.id === original.id && preview.rotation !== undefined ? preview.rotation - (original.rotation ?? 0) : 0;
        return <img key={original.id} className={preview?.id === original.id ? 'annotation-live-preview' : 'annotation-permanent-appearance'} src={src} alt="" draggable={false} style={imageStyle({ ...record, rotation: original.rotation }, extra)} />;
      })}
      {records.map((original) => {
        const record = shown(original);
        const box = viewBox(record.rect);
        const chosen = record.id === selectedId;
        const active = tool === 'hand' || chosen;
        const line = isLine(record);
        return (
          <div
            key={record.id}
            className={`annotation-hit${chosen ? ' selected' : ''}`}
            data-kind={record.kind}
            data-id={record.id}
            title={record.kind === 'note' ? record.text : t('Select annotation')}
            style={{ position: 'absolute', left: box.left, top: box.top, width: box.width, height: box.height, transform: `rotate(${record.rotation ?? 0}deg)`, pointerEvents: active ? 'auto' : 'none' }}
            onPointerDown={(e) => startOnRecord(e, 'move', original)}
          >
            {chosen &&
              tr(
                <div className="annotation-actions" onPointerDown={(e) => e.stopPropagation()}>
                  {original.kind !== 'signature' && (
                    <button type="button" onClick={() => setEditing({ record: original, isNew: false })}>
                      Edit
                    </button>
                  )}
                  <button type="button" onClick={() => void commit([], [original.id])}>
                    Delete
                  </button>
                  {!line && (
                    <span className="annotation-rotate-icon" role="button" aria-label="Rotate annotation" title="Drag to rotate" onPointerDown={(e) => startOnRecord(e, 'turn', original)}>
                      <RotateCw size={14} />
                    </span>
                  )}
                  {preview?.id === original.id && preview.rotation !== undefined && (
                    <span className="annotation-angle-tooltip" data-no-translate>{`${preview.rotation.toFixed(1)}°`}</span>
                  )}
                </div>,
              )}
            {chosen && !line && tr(<span className="annotation-resize" role="button" aria-label="Resize annotation" title="Resize annotation" onPointerDown={(e) => startOnRecord(e, 'resize', original)} />)}
          </div>
        );
      })}
      {records
        .filter((r) => r.id === selectedId && isLine(r))
        .map((r) => {
          const points = (lineDrag?.id === r.id ? lineDrag.line! : linePointsOf(shown(r))).map(([x, y]) => toView(x, y));
          return points.map((pt, i) =>
            tr(
              <span
                key={`${r.id}-${i}`}
                className="line-endpoint"
                role="button"
                aria-label={i === 0 ? 'Move line start' : 'Move line end'}
                title={i === 0 ? 'Move line start' : 'Move line end'}
                style={{ position: 'absolute', left: pt[0], top: pt[1] }}
                onPointerDown={(e) => startOnLineEnd(e, r, i as 0 | 1)}
              />,
            ),
          );
        })}
      {lineDrag && <LinePreview points={lineDrag.line!.map(([x, y]) => toView(x, y)) as [Point, Point]} arrow={records.find((r) => r.id === lineDrag.id)?.style.shape === 'arrow'} colour={records.find((r) => r.id === lineDrag.id)?.style.color ?? '#1e6fee'} width={width} height={height} />}
      {draft && (tool === 'shape' && lineStyle() ? (
        <LinePreview points={[draft.start, draft.end]} arrow={ctx.style.shape === 'arrow'} colour="#1e6fee" width={width} height={height} />
      ) : (
        <div
          className="annotation-draft"
          style={{
            position: 'absolute',
            left: Math.min(draft.start[0], draft.end[0]),
            top: Math.min(draft.start[1], draft.end[1]),
            width: Math.abs(draft.end[0] - draft.start[0]),
            height: Math.abs(draft.end[1] - draft.start[1]),
            ...(tool === 'highlight' ? { background: ctx.style.color, opacity: ctx.style.opacity } : {}),
          }}
        />
      ))}
      {placement && tool === 'signature' && ctx.signature && (
        <img className="signature-placement-preview" src={ctx.signature.data} alt="" draggable={false} style={{ position: 'absolute', left: placement.left, top: placement.top, width: placement.width, height: placement.height }} />
      )}
      {editing && (
        <EditDialog
          record={editing.record}
          onCancel={() => setEditing(null)}
          onApply={(text) => {
            const c = ctxRef.current;
            const record = { ...editing.record, text: editing.record.kind === 'text' || editing.record.kind === 'note' ? text : editing.record.text, style: { ...(c?.style ?? editing.record.style) } };
            setEditing(null);
            void commit([record]);
          }}
        />
      )}
    </div>
  );
}

function LinePreview({ points, arrow, colour, width, height }: { points: [Point, Point]; arrow: boolean; colour: string; width: number; height: number }) {
  const [a, b] = points;
  const theta = Math.atan2(b[1] - a[1], b[0] - a[0]);
  const head = 12;
  return (
    <svg className="line-draw-preview" width={width} height={height} style={{ position: 'absolute', left: 0, top: 0, pointerEvents: 'none' }}>
      <line x1={a[0]} y1={a[1]} x2={b[0]} y2={b[1]} stroke={colour} strokeWidth={2} strokeLinecap="round" />
      {arrow &&
        [theta - 0.5, theta + 0.5].map((turn) => (
          <line key={turn} x1={b[0]} y1={b[1]} x2={b[0] - head * Math.cos(turn)} y2={b[1] - head * Math.sin(turn)} stroke={colour} strokeWidth={2} strokeLinecap="round" />
        ))}
    </svg>
  );
}

