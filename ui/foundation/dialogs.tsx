// Dialogs of the main window: Save changes?, Close Zarvo PDF?, Go to Page, Document Properties.

import { useEffect, useState } from 'react';
import { Modal } from './Modal';
import { useTranslation } from '../i18n/LanguageProvider';
import { userText } from '../i18n/userText';
import type { DocumentTab } from './documentTypes';

export type SaveAnswer = 'cancel' | 'discard' | 'save';

export function SaveChangesDialog({ name, onAnswer }: { name: string; onAnswer: (answer: SaveAnswer) => void }) {
  const { tr } = useTranslation();
  return (
    <Modal label="Save changes?" className="save-changes-dialog" onEscape={() => onAnswer('cancel')} initialFocus="button.primary">
      {tr(
        <>
          <h2>Save changes?</h2>
          <p>
            Save changes to {userText(name, 'dialog-file-name')} before closing?
          </p>
          <div className="zarvo-dialog-actions">
            <button type="button" onClick={() => onAnswer('cancel')}>
              Cancel
            </button>
            <button type="button" onClick={() => onAnswer('discard')}>
              Don't Save
            </button>
            <button type="button" className="primary" onClick={() => onAnswer('save')}>
              Save
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}

export function CloseAllDialog({ onCancel, onCloseAll }: { onCancel: () => void; onCloseAll: () => void }) {
  const { tr } = useTranslation();
  return (
    <Modal label="Close Zarvo PDF?" className="close-all-dialog" onEscape={onCancel} initialFocus="button.primary">
      {tr(
        <>
          <h2>Close Zarvo PDF?</h2>
          <p>All open document tabs will be closed. Recent Files will be kept.</p>
          <div className="zarvo-dialog-actions">
            <button type="button" onClick={onCancel}>
              Cancel
            </button>
            <button type="button" className="primary" onClick={onCloseAll}>
              Close All
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}

export function GoToPageDialog({
  page,
  count,
  onGo,
  onCancel,
}: {
  page: number;
  count: number;
  onGo: (page: number) => void;
  onCancel: () => void;
}) {
  const { tr } = useTranslation();
  const [value, setValue] = useState(String(page));
  return (
    <Modal
      as="form"
      label="Go to Page"
      className="go-to-page-dialog"
      onEscape={onCancel}
      onSubmit={() => onGo(Number(value))}
      initialFocus="input[name=go-to-page]"
    >
      {tr(
        <>
          <h2>Go to Page</h2>
          <label>
            {`Page 1–${count}`}
            <input
              name="go-to-page"
              type="number"
              min={1}
              max={count}
              required
              aria-label="Page number"
              value={value}
              onChange={(e) => setValue(e.target.value)}
              onFocus={(e) => e.target.select()}
            />
          </label>
          <div className="zarvo-dialog-actions">
            <button type="button" onClick={onCancel}>
              Cancel
            </button>
            <button type="submit" className="primary">
              Go
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}

export function DocumentPropertiesDialog({ tab, onClose }: { tab: DocumentTab; onClose: () => void }) {
  const { tr } = useTranslation();
  const [dims, setDims] = useState('');
  useEffect(() => {
    let alive = true;
    tab.pdf
      .getPage(1)
      .then((page) => {
        const viewport = page.getViewport({ scale: 1, rotation: (page.rotate + tab.rotation) % 360 });
        if (alive) setDims(`${Math.round(viewport.width)} × ${Math.round(viewport.height)} pt`);
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, [tab.pdf, tab.rotation]);
  return (
    <Modal label="Document Properties" className="document-properties-dialog" onEscape={onClose}>
      {tr(
        <>
          <h2>Document Properties</h2>
          <dl className="properties-list">
            <dt>File:</dt>
            <dd>{userText(tab.name)}</dd>
            <dt>Pages:</dt>
            <dd>{tab.deciding ? '' : tab.pdf.numPages}</dd>
            <dt>Size:</dt>
            <dd data-no-translate>{`${(tab.bytes.length / 1024).toFixed(1)} KB`}</dd>
            <dt>Page dimensions:</dt>
            <dd data-no-translate>{dims}</dd>
            <dt>Rotation:</dt>
            <dd>
              {tab.rotation}
              {'° (view only)'}
            </dd>
          </dl>
          <div className="zarvo-dialog-actions">
            <button type="button" className="primary" onClick={onClose}>
              Close
            </button>
          </div>
        </>,
      )}
    </Modal>
  );
}
