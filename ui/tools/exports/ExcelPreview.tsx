// The table preview of the Excel export: the first 12 rows of column texts of page 1.

import { useEffect, useState } from 'react';
import { useTranslation } from '../../i18n/LanguageProvider';
import type { PDFDocumentProxy } from '../../document/pdfjs';
import { extractTextCells } from './pageLayout';
import { splitRowColumns } from './textCells';

const PREVIEW_ROWS = 12;

export function ExcelPreview({ pdf, bytes }: { pdf: PDFDocumentProxy; bytes: Uint8Array }) {
  const { t } = useTranslation();
  const [rows, setRows] = useState<string[][] | null>(null);
  useEffect(() => {
    let live = true;
    setRows(null);
    extractTextCells(pdf, 1, bytes, undefined, false)
      .then((layout) => live && setRows(splitRowColumns(layout.rows).slice(0, PREVIEW_ROWS)))
      .catch(() => live && setRows([]));
    return () => {
      live = false;
    };
  }, [pdf, bytes]);
  const width = Math.max(1, ...(rows ?? []).map((r) => r.length));
  return (
    <div className="export-preview">
      <h4>{t('Preview extracted table')}</h4>
      {rows && rows.length > 0 && (
        <table data-no-translate>
          <tbody>
            {rows.map((row, i) => (
              <tr key={i}>
                {Array.from({ length: width }, (_, k) => (
                  <td key={k}>{row[k] ?? ''}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
