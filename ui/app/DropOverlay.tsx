// The overlay shown while PDFs are dragged over the window.

import { useTranslation } from '../i18n/LanguageProvider';

export function DropOverlay() {
  const { tr } = useTranslation();
  return tr(
    <div className="pdf-window-drop" aria-hidden="true">
      <div>
        <h2>Drop PDFs to open</h2>
        <p>Files open in new tabs. Your current work stays unchanged.</p>
      </div>
    </div>,
  );
}
