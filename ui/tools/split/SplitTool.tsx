// The Split screen: one PDF, its pages in a grid, and three ways to split it (the chosen pages into
// one file, every page into its own file, or one file per page range). One output is saved with
// the save dialog; several go into a new folder.

import { forwardRef, useImperativeHandle, useMemo, useState } from 'react';
import { Check, FilePlus2, Plus, Trash2 } from 'lucide-react';
import { protectAsOpened } from '../../annotations/keptProtection';
import { invoke } from '../../foundation/bridge';
import { browserTabId } from '../../foundation/paths';
import type { ToolScreenApi, ToolScreenProps } from '../../foundation/toolScreen';
import { useTranslation } from '../../i18n/LanguageProvider';
import { toolErrorText } from '../shared/errors';
import { LazyPageThumbnail, ThumbnailRootContext } from '../shared/LazyPageThumbnail';
import { withoutPdfExtension } from '../shared/outputNames';
import { SavedResultLink } from '../shared/SavedResultLink';
import { choosePdfs } from '../shared/toolInputs';
import { ToolHeader } from '../shared/ToolHeader';
import { useFilePicker } from '../shared/useFilePicker';
import { useSinglePdf } from '../shared/useSinglePdf';
import { buildSplitPdfs } from './buildSplitPdfs';
import { allPagesText, fittedRanges, fittedSelection, outputsByPage, planSplitOutputs, selectedPages, toggleSelectedPage, type SplitMode, type SplitPlanEntry } from './splitPlan';
import './split.css';

const SplitTool = forwardRef<ToolScreenApi, ToolScreenProps>(function SplitTool(props, ref) {
  const { t, tr } = useTranslation();
  const { busy, beginWork, endWork, onSaved } = props;
  const [mode, setMode] = useState<SplitMode>('selected');
  const [selection, setSelection] = useState('');
  const [ranges, setRanges] = useState<string[]>([]);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');
  const [saved, setSaved] = useState('');
  const [gridRoot, setGridRoot] = useState<HTMLElement | null>(null);

  const { doc, docRef, takePaths, takeFiles } = useSinglePdf(props, {
    begin() {
      if (!beginWork()) return false;
      setError('');
      setSaved('');
      setStatus('');
      return true;
    },
    endWork,
    setError,
    make: (opened) => opened,
    taken(loaded, previous) {
      const n = loaded.pdf.numPages;
      // The same source keeps its settings while they fit it: pages it no longer has are not kept.
      if (previous?.id === loaded.id) {
        const before = previous.pdf.numPages;
        setSelection((text) => fittedSelection(text, before, n));
        setRanges((list) => fittedRanges(list, before, n));
        return;
      }
      setMode('selected');
      setSelection(allPagesText(n));
      setRanges([`1-${n}`]);
    },
    fileId: browserTabId,
    refusePath: () => null,
    shows: () => false,
  });
  const pageCount = doc?.pdf.numPages ?? 0;

  const picker = useFilePicker(takeFiles, { multiple: false });

  async function pick(): Promise<void> {
    if (busy) return;
    await choosePdfs(picker, takePaths, (reason) => setError(toolErrorText(reason)));
  }

  const planned = useMemo((): { plan: SplitPlanEntry[]; error: string } => {
    if (!doc) return { plan: [], error: '' };
    try {
      return { plan: planSplitOutputs(mode, selection, ranges, pageCount, doc.name), error: '' };
    } catch (reason) {
      return { plan: [], error: toolErrorText(reason) };
    }
  }, [doc, mode, selection, ranges, pageCount]);
  const { plan } = planned;
  const canSave = !busy && !!doc && !planned.error && plan.length > 0;

  async function save(): Promise<void> {
    const current = docRef.current;
    if (!current || planned.error || plan.length === 0) return;
    if (!beginWork()) return;
    setError('');
    setSaved('');
    setStatus('Preparing PDFs…');
    try {
      const built = await buildSplitPdfs(current.bytes, current.rotation, plan);
      const outputs = [];
      for (const output of built) outputs.push({ name: output.name, bytes: await protectAsOpened(output.bytes, current) });
      let result: string | null;
      if (outputs.length === 1) {
        result = await invoke<string | null>('save_pdf_as', { suggestedName: outputs[0].name, bytes: outputs[0].bytes, protectedPaths: current.path ? [current.path] : [] });
        if (result) onSaved(result);
      } else {
        result = await invoke<string | null>('save_split_pdfs', { files: outputs, folderName: withoutPdfExtension(current.name) + '-split' });
      }
      setStatus('');
      if (result) setSaved(result);
    } catch (reason) {
      setStatus('');
      setError(toolErrorText(reason));
    } finally {
      endWork();
    }
  }

  useImperativeHandle(ref, () => ({ save: () => void (canSave && save()), pick: () => void pick(), paths: takePaths, files: takeFiles }));

  const changeSetting = (change: () => void) => {
    setStatus('');
    change();
  };

  const selected = useMemo(() => (doc && mode === 'selected' ? selectedPages(selection, pageCount) : new Set<number>()), [doc, mode, selection, pageCount]);
  const byPage = useMemo(() => (mode === 'ranges' ? outputsByPage(plan) : new Map<number, number[]>()), [mode, plan]);
  const totalPages = plan.reduce((n, entry) => n + entry.pages.length, 0);
  const nativePath = doc && !doc.modified && !doc.recovered && doc.path ? doc.path : undefined;

  return (
    <div className="split-workspace merge-panel" data-busy={busy ? 'true' : undefined}>
      {picker.input}
      <ToolHeader title="Split PDF" subtitle="Choose how to split your document." documentName={doc?.name}>
        <button type="button" className="tool-pick" disabled={busy} onClick={() => void pick()}>
          <FilePlus2 size={16} aria-hidden="true" />
          {doc ? 'Change PDF' : 'Select PDF'}
        </button>
      </ToolHeader>
      <div className="split-body">
        <div className="split-original tool-content">
          {!doc ? (
            tr(<div className="merge-empty">Select a PDF to get started.</div>)
          ) : (
            <>
              <div className="split-source">
                <span className="split-page-count">
                  {pageCount} {t('pages')}
                </span>
                {doc.modified && tr(<span className="split-unsaved">Includes unsaved changes</span>)}
              </div>
              {tr(
                <div className="split-selection">
                  {mode === 'selected' ? (
                    <>
                      <button type="button" disabled={busy} onClick={() => changeSetting(() => setSelection(allPagesText(pageCount)))}>
                        Select all
                      </button>
                      <button type="button" disabled={busy} onClick={() => changeSetting(() => setSelection(''))}>
                        Clear selection
                      </button>
                      <span>Click pages to select.</span>
                    </>
                  ) : (
                    <span>{mode === 'every' ? 'Every page will be saved as a separate PDF.' : 'Each range creates a separate PDF.'}</span>
                  )}
                </div>,
              )}
              <div
                className="split-page-grid"
                ref={(el) => {
                  if (el !== gridRoot) setGridRoot(el);
                }}
              >
                <ThumbnailRootContext.Provider value={gridRoot}>
                  {Array.from({ length: pageCount }, (_, i) => i + 1).map((page) => {
                    const isSelected = selected.has(page);
                    const outputs = byPage.get(page);
                    return (
                      <button
                        key={page}
                        type="button"
                        className={isSelected ? 'split-page selected' : 'split-page'}
                        aria-pressed={mode === 'selected' ? isSelected : undefined}
                        aria-disabled={mode !== 'selected' || busy}
                        data-page={page}
                        onClick={() => {
                          if (mode !== 'selected' || busy) return;
                          changeSetting(() => setSelection((text) => toggleSelectedPage(text, page, pageCount)));
                        }}
                      >
                        {mode === 'selected' && <span className="split-check">{isSelected && <Check size={13} aria-hidden="true" />}</span>}
                        <LazyPageThumbnail className="split-thumb" pdf={doc.pdf} page={page} rotation={doc.rotation} width={150} height={180} path={nativePath} bytes={nativePath ? doc.bytes : undefined} />
                        <span className="split-page-label">
                          {t('Page')} <span data-no-translate>{page}</span>
                        </span>
                        {outputs && (
                          <span className="split-page-outputs">
                            {outputs.map((k, i) => (
                              <span key={k}>
                                {i > 0 ? ', ' : ''}
                                {t('Output')} {k}
                              </span>
                            ))}
                          </span>
                        )}
                      </button>
                    );
                  })}
                </ThumbnailRootContext.Provider>
              </div>
            </>
          )}
        </div>
        <aside className="tool-side-panel split-options">
          {tr(
            <fieldset className="split-mode" disabled={busy || !doc}>
              <legend>Split method</legend>
              {(
                [
                  ['selected', 'Selected pages', 'Save chosen pages into one PDF'],
                  ['every', 'Every page', 'Create one PDF per page'],
                  ['ranges', 'Page ranges', 'Create a PDF for each range'],
                ] as const
              ).map(([value, label, hint]) => (
                <label key={value} className={mode === value ? 'chosen' : undefined}>
                  <input type="radio" name="split-mode" value={value} checked={mode === value} onChange={() => changeSetting(() => setMode(value))} />
                  <span>
                    <strong>{label}</strong>
                    <small>{hint}</small>
                  </span>
                </label>
              ))}
            </fieldset>,
          )}
          {doc && mode === 'selected' && (
            <label className="split-field">
              {t('Pages')}
              <input type="text" value={selection} disabled={busy} onChange={(e) => changeSetting(() => setSelection(e.target.value))} />
            </label>
          )}
          {doc && mode === 'ranges' && (
            <div className="split-ranges">
              <div className="split-ranges-title">{t('Ranges')}</div>
              {ranges.map((text, k) => (
                <div key={k} className="split-range">
                  <span>
                    {t('Output')} {k + 1}
                  </span>
                  <input
                    type="text"
                    aria-label={`${t('Output')} ${k + 1}`}
                    value={text}
                    disabled={busy}
                    onChange={(e) => {
                      const value = e.target.value;
                      changeSetting(() => setRanges((list) => list.map((r, i) => (i === k ? value : r))));
                    }}
                  />
                  <button type="button" className="icon-only" title={t('Remove range')} aria-label={t('Remove range')} disabled={busy} onClick={() => changeSetting(() => setRanges((list) => list.filter((_, i) => i !== k)))}>
                    <Trash2 size={15} />
                  </button>
                </div>
              ))}
              <button type="button" disabled={busy} onClick={() => changeSetting(() => setRanges((list) => [...list, '']))}>
                <Plus size={15} aria-hidden="true" />
                {t('Add range')}
              </button>
            </div>
          )}
          {doc && (
            <div className="split-results">
              <h2>{t('Output preview')}</h2>
              {planned.error ? (
                <p className="merge-error" role="alert">
                  {t(planned.error)}
                </p>
              ) : (
                <ul>
                  {plan.map((entry) => (
                    <li key={entry.name}>
                      <span className="split-output-name" data-no-translate>
                        {entry.name}
                      </span>
                      <span className="split-output-pages">
                        {t('Pages')}: {entry.pages.join(', ')}
                      </span>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          )}
        </aside>
      </div>
      <footer className="merge-footer">
        <div className="tool-footer-status">
          <span className="tool-counts">
            {plan.length} {t('PDF files')} · {totalPages} {t('pages')}
          </span>
          {tr(<span className="tool-note">Save to a new file to keep your originals.</span>)}
          {error && (
            <span className="merge-error" role="alert">
              {t(error)}
            </span>
          )}
          {saved ? <SavedResultLink path={saved} busy={busy} onError={setError} /> : status && <span className="tool-status">{t(status)}</span>}
        </div>
        <button type="button" className="merge-save" disabled={!canSave} onClick={() => void save()}>
          {t(plan.length === 1 ? 'Save PDF' : 'Save PDFs')}
        </button>
      </footer>
    </div>
  );
});

export default SplitTool;
