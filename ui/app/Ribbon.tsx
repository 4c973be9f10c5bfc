// The ribbon under the menu bar: the groups of the selected ribbon tab.

import type { ReactNode } from 'react';
import { Columns2, Combine, FileArchive, FileOutput, ListOrdered, Maximize, MoveHorizontal, PanelLeft, Redo2, Rows3, Scissors, Trash, Undo2 } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import type { RibbonTab } from './MenuBar';
import { FONT_STATUS_FAILED } from './fonts';
import type { DocumentTab } from './documentTypes';
import type { PageLayout, ZoomMode } from './storage';

export type PageToolKind = 'delete' | 'extract' | string;

export interface RibbonProps {
  tab: RibbonTab;
  activeTab: DocumentTab | undefined;
  busy: boolean;
  thumbnails: boolean;
  pageToolKind: PageToolKind;
  highlighted: string | null;
  version: string;
  fonts: string[];
  fontStatus: string;
  font: string;
  onFont: (font: string) => void;
  onMode: (mode: ZoomMode) => void;
  onLayout: (layout: PageLayout) => void;
  onThumbnails: (shown: boolean) => void;
  onChooseTool: (id: string) => void;
  onPageToolKind: (kind: 'delete' | 'extract') => void;
  onPageOperation: (kind: 'delete' | 'extract') => void;
  onUndo: () => void;
  onRedo: () => void;
}

function Group({ name, children, label }: { name: string; label?: string; children: ReactNode }) {
  const { tr } = useTranslation();
  return tr(
    <div className="ribbon-group" role="group" aria-label={label ?? name}>
      <div className="ribbon-group-items">{children}</div>
      <div className="group-name">{name}</div>
    </div>
  );
}

function Tool({ label, icon, onClick, disabled, selected }: { label: string; icon: ReactNode; onClick: () => void; disabled?: boolean; selected?: boolean }) {
  const { tr } = useTranslation();
  return tr(
    <button type="button" className={`ribbon-tool${selected ? ' selected' : ''}`} title={label} disabled={disabled} onClick={onClick}>
      {icon}
      <span>{label}</span>
    </button>
  );
}

export function Ribbon(props: RibbonProps) {
  const { tr, t } = useTranslation();
  const { tab, activeTab, busy } = props;
  const noDoc = !activeTab;
  let groups: ReactNode = null;
  switch (tab) {
    case 'Home':
    case 'View':
      groups = (
        <>
          {tab === 'Home' && (
            <Group name="Text Format">
              <div className="ribbon-format">
                <select
                  aria-label="Font"
                  title={props.fontStatus.startsWith('Unable') ? `${t(FONT_STATUS_FAILED)}${props.fontStatus.slice(FONT_STATUS_FAILED.length)}` : t(props.fontStatus)}
                  data-raw-title
                  value={props.font}
                  disabled={noDoc}
                  onChange={(e) => props.onFont(e.target.value)}
                >
                  {!props.fonts.includes(props.font) && (
                    <option value={props.font} data-no-translate>
                      {props.font}
                    </option>
                  )}
                  {props.fonts.map((f) => (
                    <option key={f} value={f} data-no-translate>
                      {f}
                    </option>
                  ))}
                </select>
              </div>
            </Group>
          )}
          <Group name="Zoom">
            <Tool label="Fit Width" icon={<MoveHorizontal size={20} />} disabled={noDoc} selected={activeTab?.mode === 'width'} onClick={() => props.onMode('width')} />
            <Tool label="Fit Page" icon={<Maximize size={20} />} disabled={noDoc} selected={activeTab?.mode === 'page'} onClick={() => props.onMode('page')} />
          </Group>
          {tab === 'View' && (
            <Group name="Layout · Two Pages coming later">
              <Tool label="Single Page" icon={<Rows3 size={20} />} disabled={noDoc} selected={activeTab?.layout === 'single'} onClick={() => props.onLayout('single')} />
              <Tool label="Continuous" icon={<Columns2 size={20} />} disabled={noDoc} selected={activeTab?.layout === 'continuous'} onClick={() => props.onLayout('continuous')} />
              <Tool
                label={props.thumbnails ? 'Hide Pages' : 'Show Pages'}
                icon={<PanelLeft size={20} />}
                disabled={noDoc}
                onClick={() => props.onThumbnails(!props.thumbnails)}
              />
            </Group>
          )}
        </>
      );
      break;
    case 'Pages': {
      const kind = props.pageToolKind;
      groups = (
        <>
          <Group name="Pages & Documents">
            <Tool label="Merge" icon={<Combine size={20} />} selected={props.highlighted === 'merge'} onClick={() => props.onChooseTool('merge')} />
            <Tool label="Split" icon={<Scissors size={20} />} selected={props.highlighted === 'split'} onClick={() => props.onChooseTool('split')} />
            <Tool label="Extract" icon={<FileOutput size={20} />} disabled={noDoc} selected={kind === 'extract'} onClick={() => props.onPageToolKind('extract')} />
            <Tool label="Reorder" icon={<ListOrdered size={20} />} selected={props.highlighted === 'reorder'} onClick={() => props.onChooseTool('reorder')} />
            <Tool label="Delete Pages" icon={<Trash size={20} />} disabled={noDoc} selected={kind === 'delete'} onClick={() => props.onPageToolKind('delete')} />
          </Group>
          {(kind === 'extract' || kind === 'delete') && (
            <Group name={`${t(kind === 'extract' ? 'Extract' : 'Delete')} ${t('settings')}`} label="Page tool settings">
              {kind === 'extract' ? (
                <Tool label="Extract Current Page" icon={<FileOutput size={20} />} disabled={noDoc || busy} onClick={() => props.onPageOperation('extract')} />
              ) : (
                <Tool
                  label="Delete Current Page"
                  icon={<Trash size={20} />}
                  disabled={noDoc || busy || (activeTab?.pdf.numPages ?? 0) <= 1}
                  onClick={() => props.onPageOperation('delete')}
                />
              )}
            </Group>
          )}
        </>
      );
      break;
    }
    case 'Sign':
      groups = (
        <Group name="History">
          <Tool label="Undo" icon={<Undo2 size={20} />} disabled={noDoc || busy || !activeTab?.undoStack.length} onClick={props.onUndo} />
          <Tool label="Redo" icon={<Redo2 size={20} />} disabled={noDoc || busy || !activeTab?.redoStack.length} onClick={props.onRedo} />
        </Group>
      );
      break;
    case 'Files & Mail':
      groups = (
        <Group name="ZIP">
          <Tool label="ZipFile" icon={<FileArchive size={20} />} onClick={() => props.onChooseTool('zipFile')} />
        </Group>
      );
      break;
    case 'About':
      groups = (
        <div className="about-product">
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
  return tr(
    <div className="zarvo-ribbon">
      <div className="context-ribbon">{groups}</div>
    </div>,
  );
}
