// The print window's page: the theme from its address, and the print preview frame.

import { useEffect } from 'react';
import { printWindowTheme, useSystemDark } from '../foundation/theme';
import { useTranslation } from '../i18n/LanguageProvider';

export function PrintApp() {
  const { tr } = useTranslation();
  const systemDark = useSystemDark();
  const theme = printWindowTheme(location.search, systemDark);
  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);
  return tr(
    <div className="app">
      <main className="native-print">
        <section className="native-print-settings" aria-label="Print Preview" />
        <section className="native-print-preview">
          <h2>Print Preview</h2>
          <p>Preparing your document for printing…</p>
        </section>
        <footer className="native-print-footer" />
      </main>
    </div>,
  );
}
