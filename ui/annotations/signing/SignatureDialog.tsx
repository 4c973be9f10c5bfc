// Create Signature: draw, upload or type a signature, keep up to 20 on this device, and hand one to
// the main window for placing on a page.

import { useCallback, useEffect, useRef, useState } from 'react';
import { X } from 'lucide-react';
import { Modal } from '../../foundation/Modal';
import type { PendingSignature } from '../../foundation/documentTypes';
import { useTranslation } from '../../i18n/LanguageProvider';
import { context2d } from '../appearance';
import { readSignatureImage, SignatureImageError } from './signatureImage';
import { cropSignature, loadSavedSignatures, renderTypedSignature, STORE_FAILED, storeSavedSignatures, type SavedSignature } from './signatures';

const WIDTH = 600;
const HEIGHT = 260;
const INKS = [
  { label: 'Black ink', colour: '#111111' },
  { label: 'Blue ink', colour: '#12358a' },
  { label: 'Red ink', colour: '#bb2525' },
  { label: 'Green ink', colour: '#19633a' },
];
const STROKES = [1, 2, 3, 4];
const TYPE_FONTS = ['Segoe Script', 'Tahoma', 'Arial'];
const HINTS = {
  draw: 'Draw your signature with a mouse or pen.',
  image: 'Empty margins are cropped automatically.',
  type: 'Preview your signature before placing it.',
} as const;
type SignatureTab = keyof typeof HINTS;

interface Stroke {
  points: Array<[number, number]>;
  colour: string;
  width: number;
}


function drawStrokes(canvas: HTMLCanvasElement, strokes: Stroke[]): void {
  const ctx = context2d(canvas);
  ctx.clearRect(0, 0, WIDTH, HEIGHT);
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  for (const s of strokes) {
    ctx.strokeStyle = s.colour;
    ctx.fillStyle = s.colour;
    ctx.lineWidth = s.width;
    if (s.points.length === 1) {
      ctx.beginPath();
      ctx.arc(s.points[0][0], s.points[0][1], s.width / 2, 0, Math.PI * 2);
      ctx.fill();
      continue;
    }
    ctx.beginPath();
    s.points.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
    ctx.stroke();
  }
}

/** Draws an image centred in the canvas, scaled to fit w × h, optionally without its white background. */
function drawFitted(canvas: HTMLCanvasElement, image: CanvasImageSource & { width: number; height: number }, w: number, h: number, removeWhite: boolean): void {
  const ctx = context2d(canvas);
  ctx.clearRect(0, 0, WIDTH, HEIGHT);
  const f = Math.min(w / image.width, h / image.height);
  const dw = image.width * f;
  const dh = image.height * f;
  ctx.drawImage(image, (WIDTH - dw) / 2, (HEIGHT - dh) / 2, dw, dh);
  if (!removeWhite) return;
  const pixels = ctx.getImageData(0, 0, WIDTH, HEIGHT);
  const d = pixels.data;
  for (let i = 0; i < d.length; i += 4) {
    const m = Math.min(d[i], d[i + 1], d[i + 2]);
    if (m > 235) d[i + 3] = Math.round((d[i + 3] * (255 - m)) / 20);
  }
  ctx.putImageData(pixels, 0, 0);
}

export interface SignatureDialogProps {
  fonts: string[];
  onClose: () => void;
  onUse: (signature: PendingSignature) => void;
}

export function SignatureDialog({ fonts, onClose, onUse }: SignatureDialogProps) {
  const { tr, t } = useTranslation();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const [tab, setTab] = useState<SignatureTab>('draw');
  const [ink, setInk] = useState('#12358a');
  const [stroke, setStroke] = useState(2);
  const [strokes, setStrokes] = useState<Stroke[]>([]);
  const [redo, setRedo] = useState<Stroke[]>([]);
  const drawing = useRef<Stroke | null>(null);
  const [image, setImage] = useState<ImageBitmap | null>(null);
  const [removeWhite, setRemoveWhite] = useState(true);
  const [typed, setTyped] = useState('');
  const [typeFont, setTypeFont] = useState('Segoe Script');
  const [saveOnDevice, setSaveOnDevice] = useState(true);
  const [name, setName] = useState('');
  const [error, setError] = useState('');
  const [saved, setSaved] = useState<SavedSignature[]>(() => loadSavedSignatures());
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);

  const showError = (e: unknown) => setError(e instanceof SignatureImageError ? `${t('Error: ')}${t(e.message)}` : t(e instanceof Error ? e.message : String(e)));

  // What the canvas shows follows the tab and its inputs.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    if (tab === 'draw') drawStrokes(canvas, strokes);
    else if (tab === 'image') {
      if (image) drawFitted(canvas, image, 580, 240, removeWhite);
      else context2d(canvas).clearRect(0, 0, WIDTH, HEIGHT);
    }
  }, [tab, strokes, image, removeWhite]);

  useEffect(() => {
    if (tab !== 'type') return;
    const canvas = canvasRef.current;
    if (!canvas) return;
    let current = true;
    context2d(canvas).clearRect(0, 0, WIDTH, HEIGHT);
    renderTypedSignature(typed, typeFont, ink)
      .then(async (preview) => {
        const picture = new Image();
        picture.src = preview.data;
        await picture.decode();
        if (current) drawFitted(canvas, picture, 570, 230, false);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [tab, typed, typeFont, ink]);

  useEffect(() => () => image?.close(), [image]);

  const changeTab = (next: SignatureTab) => {
    setTab(next);
    setError('');
  };

  const point = (e: React.PointerEvent<HTMLCanvasElement>): [number, number] => {
    const r = e.currentTarget.getBoundingClientRect();
    return [((e.clientX - r.left) / r.width) * WIDTH, ((e.clientY - r.top) / r.height) * HEIGHT];
  };
  const onPointerDown = (e: React.PointerEvent<HTMLCanvasElement>) => {
    if (tab !== 'draw' || e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    drawing.current = { points: [point(e)], colour: ink, width: stroke * 2 };
    setStrokes((list) => [...list, drawing.current!]);
    setRedo([]);
  };
  const onPointerMove = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const current = drawing.current;
    if (!current) return;
    const next = { ...current, points: [...current.points, point(e)] };
    drawing.current = next;
    setStrokes((list) => [...list.slice(0, -1), next]);
  };
  const onPointerUp = () => {
    drawing.current = null;
  };
  const onPointerCancel = () => {
    if (!drawing.current) return;
    drawing.current = null;
    setStrokes((list) => list.slice(0, -1));
  };

  const reset = () => {
    setStrokes([]);
    setRedo([]);
    setImage(null);
    setTyped('');
    setName('');
    setError('');
    setTab('draw');
  };

  const persist = (list: SavedSignature[]): boolean => {
    try {
      storeSavedSignatures(list);
      setSaved(list);
      return true;
    } catch {
      setError(t(STORE_FAILED));
      return false;
    }
  };

  const applySignature = useCallback(async () => {
    setError('');
    try {
      if (tab === 'image' && !image) throw new Error('Choose an image first.');
      const picture = tab === 'type' ? await renderTypedSignature(typed, typeFont, ink) : cropSignature(canvasRef.current!);
      const signature: PendingSignature = { id: crypto.randomUUID(), name: name.trim() || t('Signature'), ...picture };
      if (saveOnDevice && !persist([...saved, signature])) return;
      onUse(signature);
    } catch (e) {
      showError(e);
    }
  }, [tab, image, typed, typeFont, ink, name, saveOnDevice, saved, onUse, t]); // eslint-disable-line react-hooks/exhaustive-deps

  const chooseImage = async (file: File | undefined) => {
    if (!file) return;
    setError('');
    try {
      setImage(await readSignatureImage(file));
    } catch (e) {
      showError(e);
    }
  };

  const fontChoices = [...TYPE_FONTS, ...fonts.filter((f) => !TYPE_FONTS.includes(f))];

  return (
    <Modal label="Create Signature" className="signature-dialog" backdropClassName="signature-backdrop" onEscape={onClose} initialFocus="button.signature-close">
      {tr(
        <>
          <div className="signature-head">
            <h2>Create Signature</h2>
            <button type="button" className="icon-btn signature-close" title="Close signature dialog" aria-label="Close signature dialog" onClick={onClose}>
              <X size={17} />
            </button>
          </div>
          <div className="signature-body">
            <div className="signature-editor">
              <div className="signature-tabs" role="tablist">
                {(['draw', 'image', 'type'] as const).map((id) => (
                  <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => changeTab(id)}>
                    {id === 'draw' ? 'Draw' : id === 'image' ? 'Image' : 'Type'}
                  </button>
                ))}
              </div>
              <div className="signature-toolbar">
                {tab !== 'image' && (
                  <div className="signature-colors" role="group" aria-label="Ink">
                    {INKS.map((i) => (
                      <button key={i.colour} type="button" title={i.label} aria-label={i.label} aria-pressed={ink === i.colour} style={{ background: i.colour }} onClick={() => setInk(i.colour)} />
                    ))}
                  </div>
                )}
                {tab === 'draw' && (
                  <>
                    <select aria-label="Signature stroke" title="Stroke" value={stroke} onChange={(e) => setStroke(Number(e.target.value))}>
                      {STROKES.map((s) => (
                        <option key={s} value={s}>{`${s} pt`}</option>
                      ))}
                    </select>
                    <button type="button" disabled={strokes.length === 0} onClick={() => {
                      setRedo((r) => [...r, strokes[strokes.length - 1]]);
                      setStrokes((list) => list.slice(0, -1));
                    }}>
                      Undo stroke
                    </button>
                    <button type="button" disabled={redo.length === 0} onClick={() => {
                      setStrokes((list) => [...list, redo[redo.length - 1]]);
                      setRedo((r) => r.slice(0, -1));
                    }}>
                      Redo stroke
                    </button>
                    <button type="button" disabled={strokes.length === 0 && redo.length === 0} onClick={() => {
                      setStrokes([]);
                      setRedo([]);
                    }}>
                      Clear signature
                    </button>
                  </>
                )}
                {tab === 'image' && (
                  <>
                    <button type="button" onClick={() => fileRef.current?.click()}>
                      Choose image
                    </button>
                    <input
                      ref={fileRef}
                      type="file"
                      accept="image/png,image/jpeg"
                      hidden
                      onChange={(e) => {
                        const file = e.target.files?.[0];
                        e.target.value = '';
                        void chooseImage(file);
                      }}
                    />
                    <label>
                      <input type="checkbox" checked={removeWhite} onChange={(e) => setRemoveWhite(e.target.checked)} />
                      Remove white background
                    </label>
                  </>
                )}
                {tab === 'type' && (
                  <div className="signature-type-controls">
                    <input aria-label="Signature text" placeholder="Enter your name" value={typed} onChange={(e) => setTyped(e.target.value)} />
                    <select aria-label="Signature font" value={typeFont} onChange={(e) => setTypeFont(e.target.value)} data-no-translate>
                      {fontChoices.map((f) => (
                        <option key={f} value={f}>
                          {f}
                        </option>
                      ))}
                    </select>
                  </div>
                )}
              </div>
              <canvas
                ref={canvasRef}
                width={WIDTH}
                height={HEIGHT}
                aria-label="Signature canvas"
                onPointerDown={onPointerDown}
                onPointerMove={onPointerMove}
                onPointerUp={onPointerUp}
                onPointerCancel={onPointerCancel}
              />
              <p className="signature-hint">{HINTS[tab]}</p>
              {error && (
                <p className="merge-error" role="alert" data-no-translate>
                  {error}
                </p>
              )}
            </div>
            <aside className="signature-saved" aria-label="Saved signatures">
              <h3>Saved signatures</h3>
              {saved.map((s) => (
                <div key={s.id} className="signature-saved-card">
                  <button type="button" className="signature-saved-use" title={`Use ${s.name}`} aria-label={`Use ${s.name}`} onClick={() => onUse(s)}>
                    <img src={s.data} alt="" />
                  </button>
                  {renaming?.id === s.id ? (
                    <div className="signature-rename">
                      <input aria-label="Signature name" value={renaming.name} onChange={(e) => setRenaming({ id: s.id, name: e.target.value })} />
                      <button
                        type="button"
                        onClick={() => {
                          const next = renaming.name.trim();
                          if (next === '') return;
                          if (persist(saved.map((x) => (x.id === s.id ? { ...x, name: next } : x)))) setRenaming(null);
                        }}
                      >
                        Save
                      </button>
                    </div>
                  ) : (
                    <span className="signature-saved-name" data-no-translate>
                      {s.name}
                    </span>
                  )}
                  <div className="signature-saved-actions">
                    <button type="button" onClick={() => setRenaming({ id: s.id, name: s.name })}>
                      Rename
                    </button>
                    <button type="button" aria-label={`Delete ${s.name}`} title={`Delete ${s.name}`} onClick={() => persist(saved.filter((x) => x.id !== s.id))}>
                      Delete
                    </button>
                  </div>
                </div>
              ))}
              <button type="button" onClick={reset}>
                New signature
              </button>
            </aside>
          </div>
          <div className="signature-footer zarvo-dialog-actions">
            <label>
              <input type="checkbox" checked={saveOnDevice} onChange={(e) => setSaveOnDevice(e.target.checked)} />
              Save on this device
            </label>
            <input aria-label="New signature name" placeholder="Signature name" value={name} onChange={(e) => setName(e.target.value)} />
            <button type="button" onClick={onClose}>
              Cancel
            </button>
            <button type="button" className="signature-primary" onClick={() => void applySignature()}>
              Use Signature
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}

