// Dragging cards to reorder them (merge rows, reorder pages). A press of the main button on a card
// (not on one of its controls) captures the pointer; the drag starts after 6 px. A ghost copy of the
// card follows the pointer, the target is the nearest slot while the pointer is inside the scroll
// area, the other cards slide to show the order a release would give, and the area scrolls near
// its top and bottom edges. Escape, loss of focus, a window resize, a cancelled pointer or a lost
// capture end the drag without a change. A press and release without a drag is a click.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { autoScrollStep, moveEntriesTo, nearestSlot, type Slot } from './cardDrag';

const DRAG_THRESHOLD = 6;

export interface CardDragConfig {
  /** The scroll area; its cards carry data-drag-index with their list index. */
  scroller: { readonly current: HTMLElement | null };
  /** False while the screen is busy: presses start nothing. */
  enabled: boolean;
  /** Class of the ghost (its look). */
  ghostClass: string;
  /** Auto-scroll near the edges: by step px within edge px, on every animation frame or on every pointer move. */
  autoScroll: { edge: number; step: number; perFrame: boolean };
  /** At the start of a move: the list indices that move, given the pressed one. */
  begin(pressed: number): number[];
  /** A release with a target: the moved indices go before position target of the remaining list. */
  drop(moved: number[], target: number): void;
  /** A press and release without a drag, with the modifier keys of the press. */
  click?(pressed: number, keys: { additive: boolean; range: boolean }): void;
}

export interface CardDragState {
  moved: number[];
  target: number | null;
}

interface Press {
  index: number;
  pointerId: number;
  startX: number;
  startY: number;
  offsetX: number;
  offsetY: number;
  width: number;
  height: number;
  additive: boolean;
  range: boolean;
  card: HTMLElement;
  moving: boolean;
  moved: number[];
  slots: Slot[];
  ghost: HTMLElement | null;
  pointer: { x: number; y: number };
  target: number | null;
  frame: number;
}

function copyCanvases(from: Element, to: Element): void {
  const sources = from.querySelectorAll('canvas');
  to.querySelectorAll('canvas').forEach((canvas, i) => {
    const source = sources[i];
    if (!source) return;
    canvas.width = source.width;
    canvas.height = source.height;
    canvas.getContext('2d')?.drawImage(source, 0, 0);
  });
}

function makeGhost(card: HTMLElement, className: string, count: number, width: number, height: number): HTMLElement {
  const ghost = card.cloneNode(true) as HTMLElement;
  ghost.querySelectorAll('button, input, select, textarea').forEach((el) => el.remove());
  copyCanvases(card, ghost);
  ghost.removeAttribute('data-drag-index');
  ghost.removeAttribute('id');
  ghost.setAttribute('aria-hidden', 'true');
  ghost.classList.add(className);
  Object.assign(ghost.style, {
    position: 'fixed',
    left: '0px',
    top: '0px',
    width: `${width}px`,
    height: `${height}px`,
    margin: '0',
    pointerEvents: 'none',
    transition: 'none',
    zIndex: 'var(--z-card-drag-ghost)',
  });
  if (count > 1) {
    const badge = document.createElement('span');
    badge.className = 'reorder-group-count';
    badge.textContent = String(count);
    ghost.appendChild(badge);
  }
  document.body.appendChild(ghost);
  return ghost;
}

/** The boxes of the cards in list order, in the content coordinates of the scroll area. */
function measureSlots(scroller: HTMLElement): Slot[] {
  const area = scroller.getBoundingClientRect();
  const cards = Array.from(scroller.querySelectorAll<HTMLElement>('[data-drag-index]'));
  const slots: Slot[] = [];
  for (const card of cards) {
    const index = Number(card.dataset.dragIndex);
    const r = card.getBoundingClientRect();
    slots[index] = { x: r.left - area.left + scroller.scrollLeft, y: r.top - area.top + scroller.scrollTop, width: r.width, height: r.height };
  }
  return slots;
}

export function useCardDrag(config: CardDragConfig) {
  const latest = useRef(config);
  latest.current = config;
  const press = useRef<Press | null>(null);
  const [state, setState] = useState<CardDragState | null>(null);

  const finish = (commit: boolean) => {
    const p = press.current;
    if (!p) return;
    press.current = null;
    cancelAnimationFrame(p.frame);
    p.ghost?.remove();
    try {
      if (p.card.hasPointerCapture?.(p.pointerId)) p.card.releasePointerCapture(p.pointerId);
    } catch {
      /* the card may be gone */
    }
    setState(null);
    if (!p.moving) {
      if (commit) latest.current.click?.(p.index, { additive: p.additive, range: p.range });
      return;
    }
    if (commit && p.target !== null) latest.current.drop(p.moved, p.target);
  };

  /** Places the ghost and finds the target for the pointer as it is now. */
  const update = () => {
    const p = press.current;
    const scroller = latest.current.scroller.current;
    if (!p || !p.moving || !scroller) return;
    const left = p.pointer.x - p.offsetX;
    const top = p.pointer.y - p.offsetY;
    if (p.ghost) p.ghost.style.transform = `translate(${left}px, ${top}px) rotate(2deg)`;
    const area = scroller.getBoundingClientRect();
    const inside = p.pointer.x >= area.left && p.pointer.x <= area.right && p.pointer.y >= area.top && p.pointer.y <= area.bottom;
    let target: number | null = null;
    if (inside) {
      const ghostCentre = { x: left + p.width / 2 - area.left + scroller.scrollLeft, y: top + p.height / 2 - area.top + scroller.scrollTop };
      const nearest = nearestSlot(p.slots, ghostCentre, p.target);
      if (nearest !== null) target = Math.min(nearest, p.slots.length - p.moved.length);
    }
    if (target !== p.target) {
      p.target = target;
      setState({ moved: p.moved, target });
    }
  };

  const scrollStep = () => {
    const p = press.current;
    const scroller = latest.current.scroller.current;
    if (!p || !scroller) return 0;
    const { edge, step } = latest.current.autoScroll;
    return autoScrollStep(scroller.getBoundingClientRect(), p.pointer, edge, step);
  };

  const frameLoop = () => {
    const p = press.current;
    if (!p || !p.moving) return;
    const step = scrollStep();
    const scroller = latest.current.scroller.current;
    if (step !== 0 && scroller) {
      scroller.scrollTop += step;
      update();
    }
    p.frame = requestAnimationFrame(frameLoop);
  };

  const start = (p: Press) => {
    const scroller = latest.current.scroller.current;
    if (!scroller) return;
    p.moving = true;
    p.moved = latest.current.begin(p.index);
    p.slots = measureSlots(scroller);
    p.ghost = makeGhost(p.card, latest.current.ghostClass, p.moved.length, p.width, p.height);
    setState({ moved: p.moved, target: null });
    if (latest.current.autoScroll.perFrame) p.frame = requestAnimationFrame(frameLoop);
  };

  useEffect(() => {
    const onMove = (e: PointerEvent) => {
      const p = press.current;
      if (!p || e.pointerId !== p.pointerId) return;
      p.pointer = { x: e.clientX, y: e.clientY };
      if (!p.moving) {
        if (Math.hypot(e.clientX - p.startX, e.clientY - p.startY) < DRAG_THRESHOLD) return;
        start(p);
      }
      if (!latest.current.autoScroll.perFrame) {
        const step = scrollStep();
        const scroller = latest.current.scroller.current;
        if (step !== 0 && scroller) scroller.scrollTop += step;
      }
      update();
    };
    const onUp = (e: PointerEvent) => {
      if (press.current && e.pointerId === press.current.pointerId) finish(true);
    };
    const onCancel = (e: PointerEvent) => {
      if (press.current && e.pointerId === press.current.pointerId) finish(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && press.current) finish(false);
    };
    const abandon = () => finish(false);
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', abandon);
    window.addEventListener('resize', abandon);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', abandon);
      window.removeEventListener('resize', abandon);
      finish(false);
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  /** The card's pointer-down handler. */
  const onPointerDown = (e: ReactPointerEvent<HTMLElement>, index: number) => {
    if (e.button !== 0 || !latest.current.enabled || press.current) return;
    const card = e.currentTarget;
    if ((e.target as Element).closest('button, input, select, textarea, a') && (e.target as Element).closest('button, input, select, textarea, a') !== card) return;
    const r = card.getBoundingClientRect();
    press.current = {
      index,
      pointerId: e.pointerId,
      startX: e.clientX,
      startY: e.clientY,
      offsetX: e.clientX - r.left,
      offsetY: e.clientY - r.top,
      width: r.width,
      height: r.height,
      additive: e.ctrlKey || e.metaKey,
      range: e.shiftKey,
      card,
      moving: false,
      moved: [],
      slots: [],
      ghost: null,
      pointer: { x: e.clientX, y: e.clientY },
      target: null,
      frame: 0,
    };
    try {
      card.setPointerCapture(e.pointerId);
    } catch {
      /* synthetic pointers cannot be captured */
    }
  };

  /** Ends a drag (or a pending press) without a change. */
  const cancel = () => finish(false);

  // The previewed position of every list index, computed once per drag state.
  const preview = useRef<{ state: CardDragState; positions: number[] } | null>(null);

  /** Where the card at a list index is shown while dragging: its offset to the slot of its previewed position. */
  const previewOffset = (index: number): { x: number; y: number } | null => {
    const p = press.current;
    if (!state || !p || state.target === null || p.slots.length === 0) return null;
    if (preview.current?.state !== state) {
      const moved = new Set(state.moved);
      const order = moveEntriesTo(
        p.slots.map((_, i) => i),
        (i) => moved.has(i),
        state.target,
      );
      const positions: number[] = [];
      order.forEach((i, at) => (positions[i] = at));
      preview.current = { state, positions };
    }
    const at = preview.current.positions[index];
    const from = p.slots[index];
    const to = p.slots[at];
    if (!from || !to || at === index) return null;
    return { x: to.x - from.x, y: to.y - from.y };
  };

  /** The lost-capture handler of the card. */
  const onLostPointerCapture = (e: ReactPointerEvent<HTMLElement>) => {
    const p = press.current;
    if (p && p.moving && e.pointerId === p.pointerId) finish(false);
  };

  return { drag: state, onPointerDown, onLostPointerCapture, previewOffset, cancel };
}
