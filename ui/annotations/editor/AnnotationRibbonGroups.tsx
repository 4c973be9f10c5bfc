// The annotation groups of the ribbon: the Home tab's tools and the formatting groups of the
// current tool or selected mark, and the Sign tab's signature, date and text actions.

import { AlignCenter, AlignLeft, AlignRight, ArrowRight, Bold, CalendarDays, Circle, Droplets, FileText, Highlighter, Italic, Minus, Shapes, Signature, Square, SquareDashed, StickyNote, TextSelect, Type, Underline } from 'lucide-react';
import { useTranslation } from '../../i18n/LanguageProvider';
import { FONT_STATUS_FAILED } from '../../foundation/fonts';
import { Group, IconButton, Tool } from '../../foundation/ribbonParts';
import type { AnnotationStyle } from '../../document/records/model';
import { ColorPalette } from './ColorPalette';
import { useAnnotationRibbon, type AnnotationRibbonValue } from './editorContext';

const ICON = 20;
const FONT_SIZES = [8, 10, 12, 14, 16, 18, 24, 32, 48, 72];
const LINE_SIZES = [1, 2, 3, 4, 5, 6, 8, 10, 12];
const OPACITIES = [0.2, 0.4, 0.6, 0.8, 1];
const SHAPES: Array<{ shape: AnnotationStyle['shape']; label: string; icon: JSX.Element }> = [
  { shape: 'ellipse', label: 'Ellipse', icon: <Circle size={ICON} /> },
  { shape: 'rectangle', label: 'Rectangle', icon: <Square size={ICON} /> },
  { shape: 'line', label: 'Line', icon: <Minus size={ICON} /> },
  { shape: 'arrow', label: 'Arrow', icon: <ArrowRight size={ICON} /> },
];
const BLUR_PRESETS = [
  { name: 'Low', blur: 2 },
  { name: 'Medium', blur: 3 },
  { name: 'High', blur: 5 },
];

function shows(editor: AnnotationRibbonValue, tools: string[], kinds: string[]): boolean {
  return tools.includes(editor.tool) || (!!editor.selected && kinds.includes(editor.selected.item.kind));
}

function TextFormat({ editor }: { editor: AnnotationRibbonValue }) {
  const { t } = useTranslation();
  const { style, busy, fonts, fontStatus } = editor;
  const off = busy || !editor.hasDocument;
  const change = editor.applyStyleChange;
  const status = fontStatus.startsWith(FONT_STATUS_FAILED) ? t(FONT_STATUS_FAILED) + fontStatus.slice(FONT_STATUS_FAILED.length) : t(fontStatus);
  return (
    <Group name="Text Format">
      <div className="annotation-formatting">
        <div className="annotation-formatting-row">
          <select aria-label={t('Font')} title={status} data-raw-title value={style.font} disabled={off} onChange={(e) => change({ font: e.target.value })}>
            {!fonts.includes(style.font) && (
              <option value={style.font} data-no-translate>
                {style.font}
              </option>
            )}
            {fonts.map((f) => (
              <option key={f} value={f} data-no-translate>
                {f}
              </option>
            ))}
          </select>
          <select aria-label={t('Font size')} title={t('Font size')} value={style.size} disabled={off} onChange={(e) => change({ size: Number(e.target.value) })}>
            {!FONT_SIZES.includes(style.size) && <option value={style.size}>{style.size}</option>}
            {FONT_SIZES.map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        </div>
        <div className="annotation-formatting-row">
          <IconButton title="Bold" icon={<Bold size={16} />} selected={style.bold} disabled={off} onClick={() => change({ bold: !style.bold })} />
          <IconButton title="Italic" icon={<Italic size={16} />} selected={style.italic} disabled={off} onClick={() => change({ italic: !style.italic })} />
          <IconButton title="Underline" icon={<Underline size={16} />} selected={style.underline} disabled={off} onClick={() => change({ underline: !style.underline })} />
          <div className="alignment-icons" role="group" aria-label={t('Text alignment')}>
            <IconButton title="Align Left" icon={<AlignLeft size={16} />} selected={style.align === 'left'} disabled={off} onClick={() => change({ align: 'left' })} />
            <IconButton title="Align Center" icon={<AlignCenter size={16} />} selected={style.align === 'center'} disabled={off} onClick={() => change({ align: 'center' })} />
            <IconButton title="Align Right" icon={<AlignRight size={16} />} selected={style.align === 'right'} disabled={off} onClick={() => change({ align: 'right' })} />
          </div>
        </div>
      </div>
      <ColorPalette label="Annotation color" value={style.color} disabled={off} onChange={(color) => change({ color })} />
    </Group>
  );
}

function ShapeGroups({ editor }: { editor: AnnotationRibbonValue }) {
  const { t, tr } = useTranslation();
  const { style, busy } = editor;
  const off = busy || !editor.hasDocument;
  const change = editor.applyStyleChange;
  const lineLike = style.shape === 'line' || style.shape === 'arrow';
  return (
    <>
      <Group name="Shapes">
        <div className="shape-palette" role="group" aria-label={t('Shape palette')}>
          {SHAPES.map((s) =>
            tr(
              <button key={s.shape} type="button" className={`shape-option${style.shape === s.shape ? ' selected' : ''}`} title={s.label} aria-pressed={style.shape === s.shape} disabled={off} onClick={() => change({ shape: s.shape })}>
                {s.icon}
                <span>{s.label}</span>
              </button>,
            ),
          )}
        </div>
      </Group>
      <Group name="Line Color">
        <ColorPalette label="Shape line color" value={style.color} disabled={off} onChange={(color) => change({ color })} />
      </Group>
      <Group name="Fill Color">
        <ColorPalette label="Shape fill color" value={style.fill} disabled={off || lineLike} onChange={(fill) => change({ fill })} />
      </Group>
      <Group name="Size & Fill">
        <div className="annotation-formatting">
          <label className="annotation-formatting-row">
            {t('Line size')}
            <select aria-label={t('Line thickness')} title={t('Line thickness')} value={style.stroke} disabled={off} onChange={(e) => change({ stroke: Number(e.target.value) })}>
              {!LINE_SIZES.includes(style.stroke) && <option value={style.stroke}>{`${style.stroke} pt`}</option>}
              {LINE_SIZES.map((s) => (
                <option key={s} value={s}>{`${s} pt`}</option>
              ))}
            </select>
          </label>
          <label className="annotation-formatting-row">
            <input type="checkbox" aria-label={t('Shape fill')} checked={style.fill !== 'none'} disabled={off || lineLike} onChange={(e) => change({ fill: e.target.checked ? '#ffffff' : 'none' })} />
            {t('Enable fill')}
          </label>
        </div>
      </Group>
    </>
  );
}

function HighlightGroups({ editor }: { editor: AnnotationRibbonValue }) {
  const { t } = useTranslation();
  const { style, busy } = editor;
  const off = busy || !editor.hasDocument;
  const highlighting = editor.tool === 'highlight';
  return (
    <>
      <Group name="Highlight mode" className="highlight-mode-group">
        <Tool label="Highlight Text" icon={<TextSelect size={ICON} />} disabled={off} selected={highlighting && editor.highlightMode === 'text'} onClick={() => editor.chooseHighlightMode('text')} />
        <Tool label="Highlight Area" icon={<SquareDashed size={ICON} />} disabled={off} selected={highlighting && editor.highlightMode === 'area'} onClick={() => editor.chooseHighlightMode('area')} />
      </Group>
      <Group name="Highlight">
        <ColorPalette label="Mark color" value={style.color} disabled={off} onChange={(color) => editor.applyStyleChange({ color })} />
        <select aria-label={t('Highlight opacity')} title={t('Highlight opacity')} value={style.opacity} disabled={off} onChange={(e) => editor.applyStyleChange({ opacity: Number(e.target.value) })}>
          {!OPACITIES.includes(style.opacity) && <option value={style.opacity}>{`${Math.round(style.opacity * 100)}%`}</option>}
          {OPACITIES.map((o) => (
            <option key={o} value={o}>{`${Math.round(o * 100)}%`}</option>
          ))}
        </select>
      </Group>
    </>
  );
}

function BlurGroup({ editor }: { editor: AnnotationRibbonValue }) {
  const { t } = useTranslation();
  const off = editor.busy || !editor.hasDocument;
  return (
    <Group name="Blur">
      <div className="blur-presets" role="group" aria-label={t('Blur strength')}>
        {BLUR_PRESETS.map((p) => {
          const label = t(`Blur: ${p.name}`);
          return (
            <button key={p.name} type="button" className={`blur-preset${editor.style.blur === p.blur ? ' selected' : ''}`} title={label} aria-label={label} aria-pressed={editor.style.blur === p.blur} disabled={off} onClick={() => editor.applyStyleChange({ blur: p.blur })}>
              <span className="blur-example" aria-hidden="true">
                <span style={{ filter: `blur(${p.blur}px)` }}>{t('Text')}</span>
              </span>
              <span>{t(p.name)}</span>
            </button>
          );
        })}
      </div>
      <p className="blur-note">
        <strong>{t('Drag a rectangle')}</strong>
        <small>{t('Visual blur · original PDF content remains')}</small>
      </p>
    </Group>
  );
}

/** The Home tab's Annotate group and the formatting groups that go with the tool or selection. */
export function AnnotateGroups() {
  const editor = useAnnotationRibbon();
  if (!editor) return null;
  const off = editor.busy || !editor.hasDocument;
  return (
    <>
      <Group
        name={
          <>
            {'Annotate · '}
            {editor.tool}
          </>
        }
        label="Annotate"
      >
        <Tool label="Add Text" icon={<Type size={ICON} />} disabled={off} onClick={() => editor.selectEditorTool('text')} />
        <Tool label="Highlight" icon={<Highlighter size={ICON} />} disabled={off} onClick={() => editor.selectEditorTool('highlight')} />
        <Tool label="Note" icon={<StickyNote size={ICON} />} disabled={off} onClick={() => editor.selectEditorTool('note')} />
        <Tool label="Shapes" icon={<Shapes size={ICON} />} disabled={off} onClick={() => editor.selectEditorTool('shape')} />
        <Tool label="Blur" icon={<Droplets size={ICON} />} disabled={off} onClick={() => editor.selectEditorTool('blur')} />
      </Group>
      {shows(editor, ['text', 'note'], ['text', 'note']) && <TextFormat editor={editor} />}
      {shows(editor, ['shape'], ['shape']) && <ShapeGroups editor={editor} />}
      {shows(editor, ['highlight'], ['highlight']) && <HighlightGroups editor={editor} />}
      {shows(editor, ['blur'], ['blur']) && <BlurGroup editor={editor} />}
    </>
  );
}

/** The Sign tab's Sign group, with the placement hint while a signature waits to be placed. */
export function SignGroup() {
  const { tr } = useTranslation();
  const editor = useAnnotationRibbon();
  if (!editor) return null;
  const off = editor.busy || !editor.hasDocument;
  return (
    <>
      <Group name="Sign">
        <Tool label="Add Signature" icon={<Signature size={ICON} />} disabled={off} onClick={editor.openSignatureDialog} />
        <Tool label="Saved Signatures" icon={<FileText size={ICON} />} disabled={off} onClick={editor.openSignatureDialog} />
        <Tool label="Date" icon={<CalendarDays size={ICON} />} disabled={off} onClick={editor.openDateDialog} />
        <Tool label="Text" icon={<Type size={ICON} />} disabled={off} onClick={editor.chooseTextFromSign} />
      </Group>
      {editor.tool === 'signature' && tr(<p className="signature-placement-hint">Click the PDF to place your signature. Press Esc to cancel.</p>)}
    </>
  );
}
