// A strip of tool cards: the first N in the user's order, the rest behind "More"; cards are
// rearranged by dragging, and the order is stored.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactElement } from 'react';
import { Ellipsis, GripVertical } from 'lucide-react';
import { useTranslation } from '../../i18n/LanguageProvider';
import { TOOL_STRIPS, toolEntry, type ToolId, type ToolStripName } from '../../catalogue/toolCatalogue';
import { dropPosition, loadToolOrder, moveTool, storeToolOrder } from './toolOrder';

const DRAG_THRESHOLD = 6;

/** A strip tool's icon at a size, and its label, from the catalogue. */
function toolIcon(id: ToolId, size: number): ReactElement | null {
  const Icon = toolEntry(id)?.icon;
  return Icon ? <Icon size={size} /> : null;
}
const toolLabel = (id: ToolId) => toolEntry(id)?.label ?? id;

export interface ToolStripProps {
  strip: ToolStripName;
  onChoose: (id: ToolId) => void;
}

interface Drag {
  index: number;
  pointerId: number;
  startX: number;
  startY: number;
  grabX: number;
  grabY: number;
  active: boolean;
  ghost: HTMLElement | null;
  slots: DOMRect[];
  pitch: number;
  target: 'more' | number | null;
}

export function ToolStrip({ strip, onChoose }: ToolStripProps) {
  const { tr, t } = useTranslation();
  const spec = TOOL_STRIPS[strip];
  const home = strip === 'home';
  const [order, setOrder] = useState<ToolId[]>(() => loadToolOrder(strip));
  const [open, setOpen] = useState(false);
  const [dragSource, setDragSource] = useState<number | null>(null);
  const [target, setTarget] = useState<'more' | number | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const dragRef = useRef<Drag | null>(null);
  const justDragged = useRef(false);

  // The order is written when the strip is shown and whenever it changes.
  useEffect(() => storeToolOrder(strip, order), [strip, order]);

  const visible = order.slice(0, spec.visible);
  const hidden = order.slice(spec.visible);

  const endDrag = () => {
    const d = dragRef.current;
    dragRef.current = null;
    d?.ghost?.remove();
    setDragSource(null);
    setTarget(null);
  };

  // Escape and a press outside close the pop-up; Escape, losing the window and resizing end a drag.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      if (dragRef.current?.active) endDrag();
      else if (open) setOpen(false);
    };
    const onPress = (e: PointerEvent) => {
      if (!dragRef.current && open && !rootRef.current?.contains(e.target as Node)) setOpen(false);
    };
    const abort = () => {
      if (dragRef.current) endDrag();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('blur', abort);
    window.addEventListener('resize', abort);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('blur', abort);
      window.removeEventListener('resize', abort);
    };
  }, [open]);
  useEffect(() => () => dragRef.current?.ghost?.remove(), []);

  const choose = (id: ToolId) => {
    if (justDragged.current) {
      justDragged.current = false;
      return;
    }
    setOpen(false);
    onChoose(id);
  };

  const cards = () => Array.from(listRef.current?.querySelectorAll<HTMLElement>(':scope > .zarvo-tool-card:not(.overflow-card)') ?? []);

  const onPointerDown = (index: number) => (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    const r = e.currentTarget.getBoundingClientRect();
    dragRef.current = { index, pointerId: e.pointerId, startX: e.clientX, startY: e.clientY, grabX: e.clientX - r.left, grabY: e.clientY - r.top, active: false, ghost: null, slots: [], pitch: 0, target: null };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLElement>) => {
    const d = dragRef.current;
    if (!d || d.pointerId !== e.pointerId) return;
    if (!d.active) {
      if (Math.hypot(e.clientX - d.startX, e.clientY - d.startY) < DRAG_THRESHOLD) return;
      d.active = true;
      const list = cards();
      d.slots = list.map((c) => c.getBoundingClientRect());
      d.pitch = d.slots.length > 1 ? d.slots[1].left - d.slots[0].left : (d.slots[0]?.width ?? 0);
      const ghost = e.currentTarget.cloneNode(true) as HTMLElement;
      const r = e.currentTarget.getBoundingClientRect();
      ghost.classList.add('tool-drag-ghost');
      Object.assign(ghost.style, { width: `${r.width}px`, height: `${r.height}px`, left: '0', top: '0', transition: 'none' });
      document.body.appendChild(ghost);
      d.ghost = ghost;
      setDragSource(d.index);
    }
    if (d.ghost) d.ghost.style.transform = `translate(${e.clientX - d.grabX}px, ${e.clientY - d.grabY}px)`;
    let next: 'more' | number | null = null;
    const slot = d.slots.findIndex((s) => e.clientX >= s.left && e.clientX <= s.right && e.clientY >= s.top && e.clientY <= s.bottom);
    if (slot >= 0) next = slot;
    else {
      const under = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>('.zarvo-tool-card');
      if (under && rootRef.current?.contains(under)) {
        if (under.classList.contains('overflow-card')) next = 'more';
        else if (under.dataset.index !== undefined) next = Number(under.dataset.index);
      }
    }
    if (next === 'more' && !open) setOpen(true);
    if (next !== d.target) {
      d.target = next;
      setTarget(next);
    }
  };

  const onPointerUp = (e: ReactPointerEvent<HTMLElement>) => {
    const d = dragRef.current;
    if (!d || d.pointerId !== e.pointerId) return;
    if (d.active) {
      justDragged.current = true;
      setTimeout(() => (justDragged.current = false), 0);
      if (d.target !== null && d.target !== d.index) setOrder((o) => moveTool(o, d.index, dropPosition(d.target!, spec.visible)));
      endDrag();
    } else {
      dragRef.current = null;
    }
  };

  const onPointerCancel = () => {
    if (dragRef.current) endDrag();
  };

  /** The sideways shift of a visible card while a drag previews the new order. */
  const shiftOf = (i: number): number => {
    const d = dragRef.current;
    if (!d?.active || dragSource === null || typeof target !== 'number' || target >= spec.visible) return 0;
    const s = dragSource;
    if (i === s) return (target - s) * d.pitch;
    if (s < target && i > s && i <= target) return -d.pitch;
    if (s > target && i >= target && i < s) return d.pitch;
    if (s >= spec.visible && i >= target) return d.pitch;
    return 0;
  };

  const cardProps = (id: ToolId, index: number) => ({
    type: 'button' as const,
    'data-tool-id': id,
    'data-index': index,
    title: toolLabel(id),
    onClick: () => choose(id),
    onPointerDown: onPointerDown(index),
    onPointerMove,
    onPointerUp,
    onPointerCancel,
  });

  return (
    <div className={home ? 'home-tools fixed-tools' : 'ribbon-tools'} ref={rootRef} role="group" aria-label={t(home ? 'Home tools' : 'Zarvo PDF tools')} style={{ position: 'relative' }}>
      {tr(
        <div className="zarvo-tool-list" ref={listRef}>
          {visible.map((id, i) => {
            const shift = shiftOf(i);
            const classes = ['zarvo-tool-card', dragSource === i ? 'tool-drag-source' : '', target === i && dragSource !== i ? 'tool-drop-target' : ''].filter(Boolean).join(' ');
            return (
              <button key={id} className={classes} style={shift ? { transform: `translateX(${shift}px)` } : undefined} {...cardProps(id, i)}>
                {home && <GripVertical className="tool-grip" size={12} aria-hidden="true" />}
                <span className="home-tool-icon" data-tool-id={id} aria-hidden="true">
                  {toolIcon(id, home ? 24 : 20)}
                </span>
                <span>{toolLabel(id)}</span>
              </button>
            );
          })}
          <button
            type="button"
            className={`zarvo-tool-card overflow-card${target === 'more' ? ' tool-drop-target' : ''}`}
            title="More Zarvo tools"
            aria-label="More Zarvo tools"
            aria-expanded={open}
            aria-haspopup="menu"
            onClick={() => setOpen((o) => !o)}
          >
            <Ellipsis size={home ? 24 : 20} aria-hidden="true" />
            <span>More</span>
          </button>
        </div>,
      )}
      {open &&
        tr(
          <div className="more-popover" role="menu" aria-label="More Zarvo tools">
            {hidden.map((id, j) => {
              const index = spec.visible + j;
              return (
                <button key={id} role="menuitem" className={`zarvo-tool-card${dragSource === index ? ' tool-drag-source' : ''}`} {...cardProps(id, index)}>
                  <span className="home-tool-icon" data-tool-id={id} aria-hidden="true">
                    {toolIcon(id, 16)}
                  </span>
                  <span>{toolLabel(id)}</span>
                </button>
              );
            })}
            <div className="tool-menu-divider" role="separator" />
            <button
              type="button"
              role="menuitem"
              className="tool-order-reset"
              onClick={() => {
                setOrder(spec.defaultOrder.slice());
                setOpen(false);
              }}
            >
              Reset tool order
            </button>
          </div>,
        )}
    </div>
  );
}
