// Dragging a text selection across a page's text layer. pdf.js places the text as absolutely placed
// spans, so the empty space between and after them holds no text position of its own, and WebKit
// maps a pointer there to the start of the layer: the selection collapses or jumps as soon as the
// pointer leaves a word. Each layer therefore carries an end block: while a selection is being made
// it covers the layer beneath the spans and stands right after the selection's moving end, so a
// pointer over empty space extends the selection up to there, as in any PDF reader.

const END_CLASS = 'endOfContent';
const SELECTING = 'selecting';

/** Text layers with their end blocks. */
const layers = new Map<HTMLElement, HTMLElement>();
let listening = false;
let pointerDown = false;
let previous: Range | null = null;

/** Puts the end block back at the layer's end; a layer already at rest is left untouched (no layout work). */
function reset(layer: HTMLElement, end: HTMLElement): void {
  if (end.style.width) end.style.width = '';
  if (end.style.height) end.style.height = '';
  if (layer.lastChild !== end) layer.append(end);
  layer.classList.remove(SELECTING);
}

function resetAll(): void {
  layers.forEach((end, layer) => reset(layer, end));
}

function followSelection(): void {
  const selection = document.getSelection();
  if (!selection || selection.rangeCount === 0) {
    resetAll();
    previous = null;
    return;
  }
  const range = selection.getRangeAt(0);
  for (const [layer, end] of layers) {
    if (range.intersectsNode(layer)) layer.classList.add(SELECTING);
    else reset(layer, end);
  }
  // The end that moved: the start when the range's end stayed where it was.
  const startMoved = previous !== null && (range.compareBoundaryPoints(Range.END_TO_END, previous) === 0 || range.compareBoundaryPoints(Range.START_TO_END, previous) === 0);
  let anchor: Node | null = startMoved ? range.startContainer : range.endContainer;
  if (anchor && anchor.nodeType === Node.TEXT_NODE) anchor = anchor.parentNode;
  const holder = anchor instanceof HTMLElement ? anchor.parentElement : null;
  const layer = holder?.closest<HTMLElement>('.textLayer') ?? null;
  const end = layer ? layers.get(layer) : undefined;
  if (layer && end && anchor instanceof HTMLElement && anchor !== end && holder) {
    end.style.width = layer.style.width;
    end.style.height = layer.style.height;
    holder.insertBefore(end, startMoved ? anchor : anchor.nextSibling);
  }
  previous = range.cloneRange();
}

function listen(): void {
  if (listening) return;
  listening = true;
  document.addEventListener('pointerdown', () => {
    pointerDown = true;
  });
  document.addEventListener('pointerup', () => {
    pointerDown = false;
    resetAll();
  });
  window.addEventListener('blur', () => {
    pointerDown = false;
    resetAll();
  });
  document.addEventListener('keyup', () => {
    if (!pointerDown) resetAll();
  });
  document.addEventListener('selectionchange', followSelection);
}

/** Gives a rendered text layer its end block; answers the function that takes it away again. */
export function attachSelectionEnd(layer: HTMLElement): () => void {
  const end = document.createElement('div');
  end.className = END_CLASS;
  layer.append(end);
  const press = () => layer.classList.add(SELECTING);
  layer.addEventListener('mousedown', press);
  layers.set(layer, end);
  listen();
  return () => {
    layer.removeEventListener('mousedown', press);
    layers.delete(layer);
    layer.classList.remove(SELECTING);
    end.remove();
  };
}
