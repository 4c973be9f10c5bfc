// The workspace of the active tab: document controls and a plain card standing for the document.

import { ChevronLeft, ChevronRight, Printer, Redo2, Save, SaveAll, Undo2 } from 'lucide-react';
import { useTranslation } from '../i18n/LanguageProvider';
import { userText } from '../i18n/userText';
import type { DocumentTab } from '../app/documentTypes';

export interface DocumentWorkspaceProps {
  tab: DocumentTab;
  busy: boolean;
  onPage: (page: number) => void;
  onUndo: () => void;
  onRedo: () => void;
  onPrint: () => void;
  onSave: () => void;
  onSaveAs: () => void;
}

export function DocumentPlaceholder({ tab, busy, onPage, onUndo, onRedo, onPrint, onSave, onSaveAs }: DocumentWorkspaceProps) {
  const { tr } = useTranslation();
  const count = tab.pdf.numPages;
  return tr(
    <div className="workspace">
      <div className="document-column">
        <div className="doc-controls">
          <div className="doc-control-left" />
          <div className="doc-control-center">
            <button type="button" className="icon-btn" title="Previous page" aria-label="Previous page" disabled={tab.page <= 1} onClick={() => onPage(tab.page - 1)}>
              <ChevronLeft size={17} />
            </button>
            <span className="page-indicator">{`Page ${tab.page}`}</span>
            <span className="page-count" data-no-translate>{`/ ${count}`}</span>
            <button type="button" className="icon-btn" title="Next page" aria-label="Next page" disabled={tab.page >= count} onClick={() => onPage(tab.page + 1)}>
              <ChevronRight size={17} />
            </button>
          </div>
          <div className="doc-control-right">
            <button type="button" className="icon-btn" title="Undo" aria-label="Undo" disabled={busy || tab.undoStack.length === 0} onClick={onUndo}>
              <Undo2 size={17} />
            </button>
            <button type="button" className="icon-btn" title="Redo" aria-label="Redo" disabled={busy || tab.redoStack.length === 0} onClick={onRedo}>
              <Redo2 size={17} />
            </button>
            <span className="mini-divider" />
            <button type="button" className="icon-btn" title="Print PDF" aria-label="Print PDF" disabled={busy} onClick={onPrint}>
              <Printer size={17} />
            </button>
            <button type="button" className="icon-btn" title="Save" aria-label="Save" disabled={busy} onClick={onSave}>
              <Save size={17} />
            </button>
            <button type="button" className="icon-btn" title="Save As" aria-label="Save As" disabled={busy} onClick={onSaveAs}>
              <SaveAll size={17} />
            </button>
          </div>
        </div>
        <div className="pdf-scroll">
          <div className="pages-stack">
            <div className="document-placeholder" data-page={tab.page}>
              {userText(tab.name, 'document-name')}
              <span>{`Page ${tab.page}`}</span>
              <span className="page-count" data-no-translate>{`/ ${count}`}</span>
            </div>
          </div>
        </div>
      </div>
    </div>,
  );
}
