// The ribbon under the menu bar: the groups of the selected ribbon tab and the ribbon tool strip.
// Buttons of catalogue tools come from the tool catalogue; buttons whose screens plug in through a
// window hook (ui/catalogue/windowHooks.ts) show disabled while their hook is empty.

import { useState, type ReactNode } from 'react';
import {
  Columns2,
  Contact,
  FileArchive,
  FileOutput,
  Hand,
  History,
  Link,
  Mail,
  Maximize,
  MoveHorizontal,
  PanelLeft,
  Redo2,
  RotateCcw,
  RotateCw,
  Rows3,
  Scan,
  Settings,
  TextCursor,
  Trash2,
  Undo2,
  ZoomIn,
  ZoomOut,
  BadgeCheck,
  Images,
} from 'lucide-react';
import { useTranslation } from '../../i18n/LanguageProvider';
import type { RibbonTab } from '../../foundation/ribbonTabs';
import type { DocumentTab, EditorTool } from '../../foundation/documentTypes';
import type { PageLayout, ZoomMode } from '../../foundation/storage';
import { ToolStrip } from '../tool-strip/ToolStrip';
import { viewerControls } from '../../viewer/viewerControls';
import { ZOOM_LEVELS, zoomPercent } from '../../viewer/zoom';
import type { PageScope } from './pageScope';
import type { RotateDirection } from './rotatePages';
import { Group, IconButton, RibbonToolContext, Tool } from '../../foundation/ribbonParts';
import { BrandLogo } from '../../foundation/BrandLogo';
import type { MainWindowServices, WindowAction } from '../../foundation/mainWindow';
import type { ToolEntry } from '../../foundation/toolEntry';
import { AnnotateGroups, SignGroup } from '../../annotations/editor/AnnotationRibbonGroups';
import { ribbonEntries, screenEntryFor } from '../../catalogue/toolCatalogue';
import { WINDOW_HOOKS } from '../../catalogue/windowHooks';
import type { PageToolKind } from '../useToolRouting';

/** The buttons of the catalogue tools that a ribbon group shows. */
function CatalogueTools({ tab, group, selected, onTool }: { tab: RibbonTab; group: string; selected?: string; onTool: (entry: ToolEntry) => void }) {
  return (
    <>
      {ribbonEntries(tab, group).map((entry) => (
        <Tool key={entry.id} label={entry.label} icon={<entry.icon size={ICON} />} selected={selected === entry.id} onClick={() => onTool(entry)} />
      ))}
    </>
  );
}

/** A ribbon button run by a window hook: disabled while the hook is empty. */
function HookTool({ label, icon, hook, window, disabled = false }: { label: string; icon: ReactNode; hook: WindowAction | null; window: MainWindowServices; disabled?: boolean }) {
  return <Tool label={label} icon={icon} disabled={!hook || disabled} onClick={() => hook?.(window)} />;
}

const ICON = 20;

export interface RibbonProps {
  tab: RibbonTab;
  activeTab: DocumentTab | undefined;
  busy: boolean;
  thumbnails: boolean;
  pageToolKind: PageToolKind;
  highlighted: string | null;
  version: string;
  fonts?: string[];
  fontStatus?: string;
  font?: string;
  onFont?: (font: string) => void;
  onMode: (mode: ZoomMode) => void;
  onLayout: (layout: PageLayout) => void;
  onThumbnails: (shown: boolean) => void;
  onChooseTool: (id: string) => void;
  /** A ribbon button of a catalogue tool. */
  onTool: (entry: ToolEntry) => void;
  onPageOperation: (kind: 'delete' | 'extract') => void;
  /** The main window as the hooks of its ribbon buttons see it. */
  window: MainWindowServices;
  onUndo: () => void;
  onRedo: () => void;
  editorTool?: EditorTool;
  onEditorTool?: (tool: EditorTool) => void;
  onRotatePages?: (direction: RotateDirection, scope: PageScope, rangeText: string) => void;
}

// The rotate scope and its range text outlive the ribbon while the tool host hides it.
let rotateState: { scope: PageScope; range: string } = { scope: 'current', range: '' };

function HomeZoom({ activeTab }: { activeTab: DocumentTab | undefined }) {
  const { t } = useTranslation();
  const mode = activeTab?.mode ?? 'width';
  const zoom = activeTab?.zoom ?? 1;
  const manual = mode === 'manual';
  const isLevel = ZOOM_LEVELS.some((z) => Math.abs(z - zoom) < 1e-9);
  const value = manual ? String(zoom) : mode;
  const none = !activeTab;
  return (
    <>
      <IconButton title="Zoom out" icon={<ZoomOut size={17} />} disabled={none} onClick={() => viewerControls()?.stepZoom(-1)} />
      <select aria-label={t('Home zoom')} title={t('Home zoom')} value={value} disabled={none} onChange={(e) => viewerControls()?.setZoom(Number(e.target.value))}>
        {!manual && <option value={mode}>{t(mode === 'width' ? 'Fit Width' : 'Fit Page')}</option>}
        {manual && !isLevel && <option value={String(zoom)}>{`${Math.round(zoom * 100)}%`}</option>}
        {ZOOM_LEVELS.map((z) => (
          <option key={z} value={String(z)}>
            {zoomPercent(z)}
          </option>
        ))}
      </select>
      <IconButton title="Zoom in" icon={<ZoomIn size={17} />} disabled={none} onClick={() => viewerControls()?.stepZoom(1)} />
    </>
  );
}

function RotateGroup({ activeTab, busy, onRotate }: { activeTab: DocumentTab | undefined; busy: boolean; onRotate?: RibbonProps['onRotatePages'] }) {
  const { t } = useTranslation();
  const [state, setState] = useState(rotateState);
  const update = (next: Partial<typeof state>) => {
    rotateState = { ...state, ...next };
    setState(rotateState);
  };
  const off = !activeTab || busy || !onRotate;
  return (
    <Group name="Rotate" label="Rotate tools">
      <div className="ribbon-scope">
        <select aria-label={t('Pages to rotate')} title={t('Pages to rotate')} value={state.scope} disabled={!activeTab} onChange={(e) => update({ scope: e.target.value as PageScope })}>
          <option value="current">{t('Current page')}</option>
          <option value="range">{t('Selected pages')}</option>
          <option value="all">{t('All pages')}</option>
        </select>
        {state.scope === 'range' && (
          <input aria-label={t('Rotation page range')} placeholder="1-3,5" value={state.range} disabled={!activeTab} onChange={(e) => update({ range: e.target.value })} />
        )}
      </div>
      <Tool label="Rotate Left" icon={<RotateCcw size={ICON} />} disabled={off} onClick={() => onRotate?.('left', state.scope, state.range)} />
      <Tool label="Rotate Right" icon={<RotateCw size={ICON} />} disabled={off} onClick={() => onRotate?.('right', state.scope, state.range)} />
    </Group>
  );
}

export function Ribbon(props: RibbonProps) {
  const { defaultPdfAppGroup: DefaultPdfAppGroup, aboutPanel: AboutPanel } = WINDOW_HOOKS;
  const { activeTab, busy, tab } = props;
  const editorTool = props.editorTool ?? 'hand';
  const noDoc = !activeTab;
  const setTool = (tool: EditorTool) => props.onEditorTool?.(tool);
  const setMode = (mode: ZoomMode) => props.onMode(mode);
  let groups: ReactNode = null;

  switch (tab) {
    case 'Home':
      groups = (
        <>
          <Group name="Select">
            <Tool label="Hand" icon={<Hand size={ICON} />} disabled={busy} onClick={() => setTool('hand')} />
            <Tool label="Select Text" icon={<TextCursor size={ICON} />} disabled={busy} onClick={() => setTool('select')} />
          </Group>
          <Group name="View" className="home-view-group">
            <HomeZoom activeTab={activeTab} />
            <Tool label="Fit Width" icon={<MoveHorizontal size={ICON} />} disabled={noDoc} onClick={() => setMode('width')} />
            <Tool label="Fit Page" icon={<Maximize size={ICON} />} disabled={noDoc} onClick={() => setMode('page')} />
          </Group>
          <AnnotateGroups />
          {DefaultPdfAppGroup ? (
            <DefaultPdfAppGroup window={props.window} />
          ) : (
            <Group name="Default PDF app">
              <Tool label="Set default PDF" icon={<BadgeCheck size={ICON} />} disabled onClick={() => {}} />
            </Group>
          )}
        </>
      );
      break;
    case 'View':
      groups = (
        <>
          <Group name="Zoom">
            <Tool label="Zoom Out" icon={<ZoomOut size={ICON} />} onClick={() => viewerControls()?.stepZoom(-1)} />
            <Tool label="Zoom In" icon={<ZoomIn size={ICON} />} onClick={() => viewerControls()?.stepZoom(1)} />
            <Tool label="Actual Size" icon={<Scan size={ICON} />} onClick={() => viewerControls()?.setZoom(1)} />
            <Tool label="Fit Width" icon={<MoveHorizontal size={ICON} />} selected={activeTab?.mode === 'width'} onClick={() => setMode('width')} />
            <Tool label="Fit Page" icon={<Maximize size={ICON} />} selected={activeTab?.mode === 'page'} onClick={() => setMode('page')} />
          </Group>
          <RotateGroup activeTab={activeTab} busy={busy} onRotate={props.onRotatePages} />
          <Group name="Layout · Two Pages coming later">
            <Tool label="Single Page" icon={<Rows3 size={ICON} />} selected={activeTab?.layout === 'single'} onClick={() => props.onLayout('single')} />
            <Tool label="Continuous" icon={<Columns2 size={ICON} />} selected={activeTab?.layout === 'continuous'} onClick={() => props.onLayout('continuous')} />
            <Tool label="Two Pages" icon={<Images size={ICON} />} disabled onClick={() => {}} />
            <Tool label={props.thumbnails ? 'Hide Pages' : 'Show Pages'} icon={<PanelLeft size={ICON} />} onClick={() => props.onThumbnails(!props.thumbnails)} />
          </Group>
        </>
      );
      break;
    case 'Pages': {
      const kind = props.pageToolKind;
      const caption = kind === 'extract' ? 'Extract' : kind === 'delete' ? 'Delete' : kind;
      const kindScreen = screenEntryFor(kind);
      let settings: ReactNode;
      if (kind === 'extract') {
        settings = <Tool label="Extract Current Page" icon={<FileOutput size={ICON} />} disabled={busy} onClick={() => props.onPageOperation('extract')} />;
      } else if (kind === 'delete') {
        settings = <Tool label="Delete Current Page" icon={<Trash2 size={ICON} />} disabled={busy || (activeTab?.pdf.numPages ?? 0) <= 1} onClick={() => props.onPageOperation('delete')} />;
      } else if (kindScreen?.opens.kind === 'screen') {
        // A tool with a screen of its own: its button opens that screen.
        const Icon = kindScreen.icon;
        settings = <Tool label={kindScreen.label} icon={<Icon size={ICON} />} onClick={() => props.onChooseTool(kind)} />;
      }
      groups = (
        <>
          <Group name="Pages & Documents">
            <CatalogueTools tab="Pages" group="Pages & Documents" selected={kind} onTool={props.onTool} />
          </Group>
          <Group
            name={
              <>
                {caption}
                {' settings'}
              </>
            }
            label="Page tool settings"
            className={props.highlighted === kind ? 'tool-destination' : undefined}
          >
            {settings}
          </Group>
        </>
      );
      break;
    }
    case 'Sign':
      groups = (
        <>
          <SignGroup />
          <Group name="History">
            <Tool label="Undo" icon={<Undo2 size={ICON} />} disabled={busy || !activeTab?.undoStack.length} onClick={props.onUndo} />
            <Tool label="Redo" icon={<Redo2 size={ICON} />} disabled={busy || !activeTab?.redoStack.length} onClick={props.onRedo} />
          </Group>
        </>
      );
      break;
    case 'Files & Mail':
      groups = (
        <>
          <Group name="ZIP">
            <HookTool label="Pack ZIP" icon={<FileArchive size={ICON} />} hook={WINDOW_HOOKS.packZip} window={props.window} disabled={busy} />
            <HookTool label="Create Share Link" icon={<Link size={ICON} />} hook={WINDOW_HOOKS.shareLink} window={props.window} disabled={busy} />
            <CatalogueTools tab="Files & Mail" group="ZIP" onTool={props.onTool} />
          </Group>
          <Group name="Mail">
            <HookTool label="Send Email" icon={<Mail size={ICON} />} hook={WINDOW_HOOKS.sendEmail} window={props.window} disabled={busy} />
            <HookTool label="History" icon={<History size={ICON} />} hook={WINDOW_HOOKS.mailHistory} window={props.window} />
            <HookTool label="Contact" icon={<Contact size={ICON} />} hook={WINDOW_HOOKS.contacts} window={props.window} />
            <HookTool label="Mail Config" icon={<Settings size={ICON} />} hook={WINDOW_HOOKS.mailConfig} window={props.window} disabled={busy} />
          </Group>
        </>
      );
      break;
    case 'About':
      groups = AboutPanel ? (
        <AboutPanel version={props.version} />
      ) : (
        <div className="about-product">
          <BrandLogo className="about-brand-logo" />
          <div className="about-product-copy">
            <strong data-no-translate>Zarvo PDF</strong>
            <div className="ribbon-version" data-no-translate>
              {props.version}
            </div>
          </div>
        </div>
      );
      break;
  }

  return (
    <RibbonToolContext.Provider value={{ hasDocument: !noDoc, editorTool }}>
      <div className="zarvo-ribbon">
        <div className="context-ribbon">{groups}</div>
        <div className="fixed-tools">
          <ToolStrip strip="ribbon" onChoose={props.onChooseTool} />
        </div>
      </div>
    </RibbonToolContext.Provider>
  );
}
