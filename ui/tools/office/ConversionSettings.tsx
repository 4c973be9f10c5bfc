// The "PDF settings" panel of the conversion screen: the spreadsheet page settings (Excel), the
// HTML page settings (HTML), and the page range every kind applies to its results.

import { useTranslation } from '../../i18n/LanguageProvider';
import { CONVERTER_KINDS, type ConverterKind, type ExcelSettings, type HtmlSettings, type PageMode } from './converterKinds';

export interface ConversionSettingsProps {
  kind: ConverterKind;
  disabled: boolean;
  excel: ExcelSettings;
  html: HtmlSettings;
  pageMode: PageMode;
  rangeText: string;
  onExcel(next: ExcelSettings): void;
  onHtml(next: HtmlSettings): void;
  onPageMode(next: PageMode): void;
  onRangeText(next: string): void;
}

interface Choice<T extends string> {
  value: T;
  label: string;
}

function Select<T extends string>({ label, value, choices, disabled, onChange }: { label: string; value: T; choices: readonly Choice<T>[]; disabled: boolean; onChange(next: T): void }) {
  const { tr } = useTranslation();
  return tr(
    <label className="office-setting">
      <span>{label}</span>
      <select value={value} disabled={disabled} onChange={(e) => onChange(e.target.value as T)}>
        {choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}

const SOURCE = 'As in workbook';

export function ConversionSettings(props: ConversionSettingsProps) {
  const { tr } = useTranslation();
  const { kind, disabled, excel, html } = props;
  return tr(
    <section className="office-settings-panel">
      <h3>PDF settings</h3>
      {kind === 'excel' && (
        <>
          <Select
            label="Orientation"
            value={excel.orientation}
            disabled={disabled}
            choices={[
              { value: 'source', label: SOURCE },
              { value: 'portrait', label: 'Portrait' },
              { value: 'landscape', label: 'Landscape' },
            ]}
            onChange={(orientation) => props.onExcel({ ...excel, orientation })}
          />
          <Select
            label="Page size"
            value={excel.pageSize}
            disabled={disabled}
            choices={[
              { value: 'source', label: SOURCE },
              { value: 'A4', label: 'A4' },
              { value: 'Letter', label: 'Letter' },
            ]}
            onChange={(pageSize) => props.onExcel({ ...excel, pageSize })}
          />
          <Select
            label="Scaling"
            value={excel.scale}
            disabled={disabled}
            choices={[
              { value: 'source', label: SOURCE },
              { value: 'width', label: 'Fit all columns on one page' },
              { value: 'sheet', label: 'Fit each sheet on one page' },
            ]}
            onChange={(scale) => props.onExcel({ ...excel, scale })}
          />
          <p className="office-setting-note">Settings apply to every visible sheet. Saved print areas are preserved.</p>
          {excel.scale === 'sheet' && <p className="office-setting-warning">Large sheets may become difficult to read. Check the preview before saving.</p>}
        </>
      )}
      {kind === 'html' && (
        <>
          <Select
            label="Page size"
            value={html.pageSize}
            disabled={disabled}
            choices={[
              { value: 'A4', label: 'A4' },
              { value: 'Letter', label: 'Letter' },
            ]}
            onChange={(pageSize) => props.onHtml({ ...html, pageSize })}
          />
          <Select
            label="Orientation"
            value={html.landscape ? 'landscape' : 'portrait'}
            disabled={disabled}
            choices={[
              { value: 'portrait', label: 'Portrait' },
              { value: 'landscape', label: 'Landscape' },
            ]}
            onChange={(o) => props.onHtml({ ...html, landscape: o === 'landscape' })}
          />
          <Select
            label="Margins"
            value={String(html.marginMm) as '0' | '12' | '20'}
            disabled={disabled}
            choices={[
              { value: '0', label: '0 mm' },
              { value: '12', label: '12 mm' },
              { value: '20', label: '20 mm' },
            ]}
            onChange={(m) => props.onHtml({ ...html, marginMm: Number(m) })}
          />
          <label className="office-setting office-setting-check">
            <input type="checkbox" checked={html.background} disabled={disabled} onChange={(e) => props.onHtml({ ...html, background: e.target.checked })} />
            <span>Print backgrounds</span>
          </label>
        </>
      )}
      <Select
        label="Pages"
        value={props.pageMode}
        disabled={disabled}
        choices={[
          { value: 'all', label: 'All pages' },
          { value: 'range', label: 'Page range' },
        ]}
        onChange={props.onPageMode}
      />
      {props.pageMode === 'range' && (
        <label className="office-setting">
          <span>Page range</span>
          <input type="text" placeholder="1-3,5" value={props.rangeText} disabled={disabled} onChange={(e) => props.onRangeText(e.target.value)} />
          <small>Applies to each converted document.</small>
        </label>
      )}
      {CONVERTER_KINDS[kind].hints.map((hint) => (
        <p key={hint} className="office-setting-hint">
          {hint}
        </p>
      ))}
    </section>,
  );
}
