// The print window: waits for the document the main window hands over, lists the printers and
// their capabilities, lets the user choose the settings, previews one sheet at a time and sends
// the job to the print queue through the back-end, with progress and cancellation.

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import './printWindow.css';
import { errorText, invoke, invokeBytes, listen } from '../foundation/bridge';
import { printWindowTheme, useDocumentTheme, useSystemDark } from '../foundation/theme';
import { useLanguage } from '../i18n/LanguageProvider';
import { loadPdfDocument } from '../document/loading';
import { asReadFailure } from '../document/readFailure';
import type { PDFDocumentProxy } from '../document/pdfjs';
import { applyCapabilities, choosePrinter, layoutKey } from './printerChoice';
import { canPrint, IDLE_JOB, leftButton, printSummary, requestSucceeded, statusBox, validCopies, withError, type JobState, type RequestCause } from './printStatus';
import { printText, type PrintTextKey } from './printTexts';
import type { LayoutMode, PageChoice, PageScale, PreviewZoom, PrintDocumentInfo, PrinterCapabilities, PrinterInfo, PrintProgress, Settings, SheetLayout } from './printTypes';
import { defaultPrintSettings } from './printTypes';
import { pagesToPrint, previewSheets } from './sheetLayout';
import { SheetPreview } from './SheetPreview';

const POLL_MS = 100;
const START_INFO: PrintDocumentInfo = { name: '', currentPage: 1, ready: false, error: null, lowResolution: false };

const STATUS_TEXT: Record<string, PrintTextKey> = { ready: 'Ready', offline: 'Offline', 'paper-out': 'Out of paper', error: 'Printer error' };

function mmText(value: number): string {
  return String(Math.round(value * 10) / 10);
}

export function PrintWindowApp() {
  const { language } = useLanguage();
  const t = useCallback((key: PrintTextKey) => printText(language, key), [language]);
  const systemDark = useSystemDark();
  useDocumentTheme(printWindowTheme(location.search, systemDark));

  // The window stops updating itself once it has begun to close.
  const closing = useRef(false);

  const [info, setInfo] = useState<PrintDocumentInfo>(START_INFO);
  const [pdf, setPdf] = useState<PDFDocumentProxy | null>(null);
  const [printers, setPrinters] = useState<PrinterInfo[]>([]);
  const [loadingPrinters, setLoadingPrinters] = useState(true);
  const [refreshCount, setRefreshCount] = useState(0);
  const [caps, setCaps] = useState<PrinterCapabilities | null>(null);
  const [measured, setMeasured] = useState<{ key: string; layout: SheetLayout } | null>(null);
  const [settings, setSettings] = useState<Settings>(() => ({ ...defaultPrintSettings, pages: [] }));
  const [pageChoice, setPageChoice] = useState<PageChoice>('all');
  const [rangeText, setRangeText] = useState('');
  const [reverse, setReverse] = useState(false);
  const [previewPage, setPreviewPage] = useState(1);
  const [zoom, setZoom] = useState<PreviewZoom>('fit');
  const [job, setJobState] = useState<JobState>(IDLE_JOB);
  const jobRef = useRef(job);
  const setJob = useCallback((change: (j: JobState) => JobState) => {
    if (closing.current) return;
    setJobState((j) => (jobRef.current = change(j)));
  }, []);
  const closeRequested = useRef(false);
  const cancelAsked = useRef(false);

  const showError = useCallback((reason: unknown) => setJob((j) => withError(j, errorText(reason))), [setJob]);
  // A failed request of the window shows its text until the same request succeeds.
  const requestFailed = useCallback((cause: RequestCause, reason: unknown) => setJob((j) => withError(j, errorText(reason), cause)), [setJob]);
  const requestDone = useCallback((cause: RequestCause) => setJob((j) => requestSucceeded(j, cause)), [setJob]);

  // ---- closing ------------------------------------------------------------------------------

  const closeWindow = useCallback(async () => {
    closing.current = true;
    try {
      await invoke('close_print_preview');
    } catch (reason) {
      closing.current = false;
      showError(reason);
    }
  }, [showError]);

  const cancelJob = useCallback(async () => {
    const j = jobRef.current;
    if (!j.sending || j.sent || cancelAsked.current) return;
    cancelAsked.current = true;
    setJob((s) => ({ ...s, cancelling: true }));
    try {
      await invoke('cancel_native_print');
    } catch (reason) {
      cancelAsked.current = false;
      setJob((s) => withError({ ...s, cancelling: false }, errorText(reason)));
    }
  }, [setJob]);

  // ---- the document --------------------------------------------------------------------------

  useEffect(() => {
    let gone = false;
    let opened: PDFDocumentProxy | null = null;
    void (async () => {
      try {
        let last: PrintDocumentInfo;
        for (;;) {
          last = await invoke<PrintDocumentInfo>('print_document_info');
          if (gone || closing.current) return;
          setInfo(last);
          if (last.error !== null && last.error !== undefined) {
            showError(`${printText(language, 'Error: ')}${last.error}`);
            return;
          }
          if (last.ready) break;
          await new Promise((r) => setTimeout(r, POLL_MS));
          if (gone) return;
        }
        const bytes = await invokeBytes('take_print_job');
        if (gone || closing.current) return;
        const doc = await loadPdfDocument(bytes);
        if (gone || closing.current) {
          void doc.destroy();
          return;
        }
        opened = doc;
        setPdf(doc);
        setPreviewPage(Math.min(doc.numPages, Math.max(1, Math.trunc(last.currentPage) || 1)));
      } catch (reason) {
        if (!gone) showError(asReadFailure(reason));
      }
    })();
    return () => {
      gone = true;
      if (opened) void opened.destroy();
    };
    // The document is loaded once, at start.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // ---- printers and their capabilities ---------------------------------------------------------

  useEffect(() => {
    let current = true;
    setLoadingPrinters(true);
    invoke<PrinterInfo[]>('native_printers')
      .then((list) => {
        if (!current || closing.current) return;
        setPrinters(list);
        setSettings((s) => {
          const printer = choosePrinter(s.printer, list);
          return printer === s.printer ? s : { ...s, printer };
        });
        requestDone('printers');
      })
      .catch((reason) => current && requestFailed('printers', reason))
      .finally(() => current && setLoadingPrinters(false));
    return () => {
      current = false;
    };
  }, [refreshCount, requestDone, requestFailed]);

  useEffect(() => {
    let current = true;
    setCaps(null);
    setMeasured(null);
    if (!settings.printer) return;
    invoke<PrinterCapabilities>('native_printer_capabilities', { printer: settings.printer })
      .then((answer) => {
        if (!current || closing.current) return;
        setCaps(answer);
        setSettings((s) => applyCapabilities(s, answer));
        requestDone('capabilities');
      })
      .catch((reason) => current && requestFailed('capabilities', reason));
    return () => {
      current = false;
    };
  }, [settings.printer, refreshCount, requestDone, requestFailed]);

  // ---- the sheet layout ------------------------------------------------------------------------

  const key = layoutKey(settings);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  useEffect(() => {
    let current = true;
    setMeasured(null);
    if (!caps || !pdf) return;
    const asked = settingsRef.current;
    const askedKey = layoutKey(asked);
    invoke<SheetLayout>('native_print_layout', { settings: { ...asked, pages: [1] } })
      .then((layout) => {
        if (!current || closing.current) return;
        setMeasured({ key: askedKey, layout });
        requestDone('layout');
      })
      .catch((reason) => current && requestFailed('layout', reason));
    return () => {
      current = false;
    };
  }, [key, caps, pdf, requestDone, requestFailed]);
  const layout = measured && measured.key === key ? measured.layout : null;

  // ---- pages and sheets ------------------------------------------------------------------------

  const pageCount = pdf ? pdf.numPages : 0;
  const pages = useMemo(
    () => pagesToPrint(pageChoice, rangeText, pageCount, info.currentPage, reverse),
    [pageChoice, rangeText, pageCount, info.currentPage, reverse],
  );
  const sheets = useMemo(() => previewSheets(pages, settings.layoutMode, settings.copiesPerSheet), [pages, settings.layoutMode, settings.copiesPerSheet]);

  const firstPage = pages[0];
  const resetKey = JSON.stringify([pageChoice, rangeText, reverse, settings.layoutMode, settings.copiesPerSheet]);
  const started = useRef(false);
  useEffect(() => {
    if (!started.current) {
      started.current = true;
      return;
    }
    if (firstPage !== undefined) setPreviewPage(firstPage);
    // Only a change of the page choice or the sheet layout resets the preview page.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [resetKey]);
  const shownPage = pages.includes(previewPage) ? previewPage : firstPage;
  useEffect(() => {
    if (shownPage !== undefined && shownPage !== previewPage) setPreviewPage(shownPage);
  }, [shownPage, previewPage]);
  const sheetIndex = Math.max(
    0,
    sheets.findIndex((s) => shownPage !== undefined && s.includes(shownPage)),
  );
  const sheet = sheets[sheetIndex] ?? null;
  const goToSheet = (index: number) => {
    const target = sheets[index]?.find((p): p is number => p !== null);
    if (target !== undefined) setPreviewPage(target);
  };

  // ---- events and keys -------------------------------------------------------------------------

  useEffect(() => {
    const offProgress = listen('native-print-progress', (progress: PrintProgress) => setJob((j) => ({ ...j, progress })));
    const offClose = listen('native-print-close-requested', () => {
      closeRequested.current = true;
      void cancelJob();
    });
    return () => {
      offProgress();
      offClose();
    };
  }, [cancelJob, setJob]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && (e.key === 'p' || e.key === 'P')) {
        e.preventDefault();
        e.stopPropagation();
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        if (jobRef.current.sending) void cancelJob();
        else void closeWindow();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [cancelJob, closeWindow]);

  // ---- settings changes ------------------------------------------------------------------------

  const update = (patch: Partial<Settings>) => {
    setSettings((s) => ({ ...s, ...patch }));
    setJob((j) => withError({ ...j, notice: '', failed: false }, ''));
  };
  const chooseLayoutMode = (mode: LayoutMode) =>
    update(mode !== 'single' && settings.copiesPerSheet === 1 ? { layoutMode: mode, copiesPerSheet: 2 } : { layoutMode: mode });

  const openProperties = async () => {
    setJob((j) => ({ ...j, propertiesOpen: true }));
    try {
      const answer = await invoke<PrinterCapabilities>('native_printer_properties', { settings: { ...settingsRef.current, pages: [1] } });
      if (!closing.current) {
        setCaps(answer);
        setSettings((s) => applyCapabilities(s, answer));
        requestDone('capabilities');
      }
    } catch (reason) {
      showError(reason);
    } finally {
      setJob((j) => ({ ...j, propertiesOpen: false }));
    }
  };

  // ---- printing --------------------------------------------------------------------------------

  const resolution = info.lowResolution ? 150 : settings.resolutionDpi;
  const printable = canPrint({ pages: pages.length, settings, hasLayout: layout !== null, hasDocument: pdf !== null, job });

  const print = async () => {
    if (!printable) return;
    cancelAsked.current = false;
    setJob((j) => withError({ ...j, sending: true, cancelling: false, failed: false, notice: '', progress: { completed: 0, total: 0 } }, ''));
    let sent = false;
    try {
      const id = await invoke<number>('native_print_pdf', { settings: { ...settings, pages, resolutionDpi: resolution } });
      sent = true;
      setJob((j) => ({ ...j, sent: true, notice: `${printText(language, 'Sent to the system print queue')} · ${id}` }));
    } catch (reason) {
      const text = errorText(reason);
      if (text.includes('PRINT_CANCELLED')) setJob((j) => ({ ...j, notice: printText(language, 'Print job cancelled') }));
      else setJob((j) => withError({ ...j, failed: true }, text));
    } finally {
      cancelAsked.current = false;
      setJob((j) => ({ ...j, sending: false, cancelling: false }));
      // Sent: the window closes; unsent after a refused close: it closes now that the job has ended.
      if (sent || closeRequested.current) void closeWindow();
    }
  };

  // ---- view ------------------------------------------------------------------------------------

  const locked = job.sending || job.propertiesOpen || job.sent;
  const box = statusBox(job, language);
  const left = leftButton(job, language);
  const paper = caps?.papers.find((p) => p.id === settings.paper);
  const summary = printSummary(language, paper, settings, pages.length);
  const printer = printers.find((p) => p.name === settings.printer);
  const rangeInvalid = pageChoice === 'range' && pages.length === 0;
  const helpLine: PrintTextKey =
    settings.layoutMode === 'repeat'
      ? 'Repeats the same page on each sheet. Copies controls the number of sets.'
      : settings.layoutMode === 'multiple'
        ? 'Places selected pages in order on each sheet; unused spaces stay blank.'
        : 'Prints one document page on each sheet.';
  const field = (label: ReactNode, control: ReactNode, extra?: ReactNode) => (
    <label className="native-print-field">
      <span className="native-print-label">{label}</span>
      {control}
      {extra}
    </label>
  );
  const numberValue = (v: number) => (Number.isFinite(v) ? String(v) : '');

  return (
    <div className="app">
      <main className="native-print">
        <form className="native-print-settings" onSubmit={(e) => e.preventDefault()}>
          <p className="native-print-document" data-no-translate={info.name ? '' : undefined}>
            {info.name || t('Loading document…')}
          </p>
          <fieldset disabled={locked}>
            <div className="native-print-field">
              <span className="native-print-label">{t('Printer')}</span>
              <div className="native-print-row">
                <select
                  name="printer"
                  aria-label={t('Printer')}
                  value={settings.printer}
                  data-no-translate=""
                  onChange={(e) => update({ printer: e.target.value })}
                >
                  <option value="" disabled>
                    {loadingPrinters ? t('Loading printers…') : t('Select printer')}
                  </option>
                  {printers.map((p) => (
                    <option key={p.name} value={p.name}>
                      {p.name}
                    </option>
                  ))}
                </select>
                <button type="button" className="native-print-refresh" title={t('Refresh printers')} aria-label={t('Refresh printers')} onClick={() => setRefreshCount((n) => n + 1)}>
                  ⟳
                </button>
              </div>
              {!loadingPrinters && printers.length === 0 && <p className="native-print-help">{t('No printers found. Add a printer in the system settings and refresh.')}</p>}
            </div>
            <div className="native-print-row native-print-printer-state">
              <span className="native-print-status" data-status={printer?.status ?? ''}>
                {printer ? (STATUS_TEXT[printer.status] ? t(STATUS_TEXT[printer.status]) : printer.status) : ''}
              </span>
              <button type="button" className="native-print-properties" disabled={!caps || job.propertiesOpen} onClick={() => void openProperties()}>
                {t('Printer properties')}
              </button>
            </div>
            <div className="native-print-row">
              {field(
                t('Copies'),
                <input
                  name="copies"
                  type="number"
                  min={1}
                  max={999}
                  step={1}
                  value={numberValue(settings.copies)}
                  onChange={(e) => update({ copies: e.target.value === '' ? NaN : Number(e.target.value) })}
                />,
              )}
              <label className="native-print-check">
                <input
                  name="collate"
                  type="checkbox"
                  checked={settings.collate}
                  disabled={!(validCopies(settings.copies) && settings.copies > 1)}
                  onChange={(e) => update({ collate: e.target.checked })}
                />
                {t('Collate')}
              </label>
            </div>
            {field(
              t('Page layout'),
              <select name="layoutMode" value={settings.layoutMode} onChange={(e) => chooseLayoutMode(e.target.value as LayoutMode)}>
                <option value="single">{t('One page per sheet')}</option>
                <option value="repeat">{t('Repeat the same page')}</option>
                <option value="multiple">{t('Multiple pages per sheet')}</option>
              </select>,
            )}
            {settings.layoutMode !== 'single' &&
              field(
                settings.layoutMode === 'repeat' ? t('Copies per sheet') : t('Pages per sheet'),
                <select name="copiesPerSheet" value={settings.copiesPerSheet} onChange={(e) => update({ copiesPerSheet: Number(e.target.value) })}>
                  <option value={2}>2</option>
                  <option value={4}>4</option>
                </select>,
              )}
            <p className="native-print-help">{t(helpLine)}</p>
            <div className="native-print-field" role="radiogroup" aria-label={t('Pages to print')}>
              <span className="native-print-label">{t('Pages to print')}</span>
              {(
                [
                  ['all', 'All pages'],
                  ['current', 'Current page'],
                  ['range', 'Pages'],
                ] as const
              ).map(([value, label]) => (
                <label key={value} className="native-print-check">
                  <input type="radio" name="pageChoice" value={value} checked={pageChoice === value} onChange={() => setPageChoice(value)} />
                  {t(label)}
                </label>
              ))}
              <input
                name="range"
                type="text"
                placeholder={t('e.g. 1-3, 5, 8')}
                value={rangeText}
                disabled={pageChoice !== 'range'}
                aria-invalid={rangeInvalid}
                onChange={(e) => setRangeText(e.target.value)}
              />
              {rangeInvalid && (
                <p className="native-print-invalid" role="alert">
                  {t('Enter valid pages within this document.')}
                </p>
              )}
            </div>
            {field(
              t('Paper size'),
              <select name="paper" value={settings.paper} disabled={!caps} data-no-translate="" onChange={(e) => update({ paper: Number(e.target.value) })}>
                {!caps && <option value={settings.paper}>{'–'}</option>}
                {caps?.papers.map((p) => (
                  <option key={p.id} value={p.id}>
                    {`${p.name} (${mmText(p.widthMm)} × ${mmText(p.heightMm)} ${t('mm')})`}
                  </option>
                ))}
              </select>,
            )}
            {field(
              t('Orientation'),
              <select name="orientation" value={settings.landscape ? 'landscape' : 'portrait'} onChange={(e) => update({ landscape: e.target.value === 'landscape' })}>
                <option value="portrait">{t('Portrait')}</option>
                <option value="landscape">{t('Landscape')}</option>
              </select>,
            )}
            {field(
              t('Print resolution'),
              <select name="resolution" value={resolution} onChange={(e) => update({ resolutionDpi: Number(e.target.value) })}>
                {[150, 300, 600].map((dpi) => (
                  <option key={dpi} value={dpi} disabled={info.lowResolution && dpi > 150}>
                    {`${dpi} DPI`}
                  </option>
                ))}
              </select>,
              info.lowResolution ? (
                <p className="native-print-help">{t('Document limits printing to 150 DPI.')}</p>
              ) : resolution === 600 ? (
                <p className="native-print-help">{t('Very large pages may be rendered at a lower resolution.')}</p>
              ) : null,
            )}
            {field(
              t('Page scaling'),
              <select name="scale" value={settings.scale} onChange={(e) => update({ scale: e.target.value as PageScale })}>
                <option value="fit">{t('Fit to printable area')}</option>
                <option value="actual">{t('Actual size (100%)')}</option>
                <option value="shrink">{t('Shrink oversized pages')}</option>
                <option value="custom">{t('Custom scale')}</option>
              </select>,
            )}
            {settings.scale === 'custom' &&
              field(
                t('Scale (%)'),
                <input
                  name="percent"
                  type="number"
                  min={10}
                  max={400}
                  value={numberValue(settings.percent)}
                  onChange={(e) => update({ percent: e.target.value === '' ? NaN : Number(e.target.value) })}
                />,
              )}
            {field(
              t('field:Color'),
              <select name="color" value={settings.color ? 'color' : 'grey'} disabled={!caps?.color} onChange={(e) => update({ color: e.target.value === 'color' })}>
                <option value="color">{t('Color')}</option>
                <option value="grey">{t('Grayscale')}</option>
              </select>,
            )}
            {field(
              t('Two-sided printing'),
              <select name="duplex" value={settings.duplex} disabled={!caps?.duplex} onChange={(e) => update({ duplex: Number(e.target.value) })}>
                <option value={1}>{t('One-sided')}</option>
                <option value={2}>{t('Flip on long edge')}</option>
                <option value={3}>{t('Flip on short edge')}</option>
              </select>,
            )}
            <details className="native-print-more">
              <summary>{t('More settings')}</summary>
              {field(
                t('Paper tray'),
                <select
                  name="tray"
                  value={settings.tray === null ? '' : settings.tray}
                  disabled={!caps || caps.trays.length === 0}
                  onChange={(e) => update({ tray: e.target.value === '' ? null : Number(e.target.value) })}
                >
                  <option value="">{t('Printer default')}</option>
                  {caps?.trays.map((tray) => (
                    <option key={tray.id} value={tray.id} data-no-translate="">
                      {tray.name}
                    </option>
                  ))}
                </select>,
              )}
              <label className="native-print-check">
                <input name="reverse" type="checkbox" checked={reverse} onChange={(e) => setReverse(e.target.checked)} />
                {t('Reverse page order')}
              </label>
            </details>
          </fieldset>
        </form>
        <section className="native-print-preview">
          <header className="native-print-preview-head">
            <h2>
              {t('Print preview')}
              {info.name && (
                <span className="native-print-preview-name" data-no-translate="">
                  {info.name}
                </span>
              )}
            </h2>
            <div className="native-print-nav">
              <button type="button" aria-label={t('Previous sheet')} disabled={sheetIndex <= 0} onClick={() => goToSheet(sheetIndex - 1)}>
                ‹
              </button>
              <span className="native-print-sheet-number">{sheets.length ? `${sheetIndex + 1} / ${sheets.length}` : '–'}</span>
              <button type="button" aria-label={t('Next sheet')} disabled={sheetIndex >= sheets.length - 1} onClick={() => goToSheet(sheetIndex + 1)}>
                ›
              </button>
              <select name="zoom" aria-label={t('Zoom')} value={zoom} onChange={(e) => setZoom(e.target.value as PreviewZoom)}>
                <option value="fit">{t('Fit page')}</option>
                <option value=".5">50%</option>
                <option value="1">100%</option>
              </select>
            </div>
          </header>
          <SheetPreview
            pdf={pdf}
            sheet={sheet}
            layout={layout}
            scale={settings.scale}
            percent={settings.percent}
            color={settings.color}
            zoom={zoom}
            error={job.error !== ''}
            preparingText={t('Preparing preview…')}
          />
        </section>
        <footer className="native-print-footer">
          <p className="native-print-summary">{summary}</p>
          {box && (
            <div className="native-print-status-box" data-state={box.state} role="status">
              <strong className="native-print-status-heading">{box.heading}</strong>
              <span className="native-print-status-body" data-no-translate="">
                {box.body}
              </span>
              {box.bar && <progress className="native-print-progress" aria-label={t('Print progress')} max={box.bar.total} value={box.bar.completed} />}
            </div>
          )}
          <div className="native-print-buttons">
            <button
              type="button"
              className="native-print-cancel"
              disabled={!left.enabled}
              onClick={() => (left.cancelsJob ? void cancelJob() : void closeWindow())}
            >
              {left.label}
            </button>
            <button type="button" className="native-print-submit" disabled={!printable} onClick={() => void print()}>
              {job.failed ? t('Retry') : t('Print')}
            </button>
          </div>
        </footer>
      </main>
    </div>
  );
}
