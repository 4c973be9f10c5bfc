// The page's entry: the print window's application or the document workspace.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/app.css';
import { LanguageProvider } from '../i18n/LanguageProvider';
import { PrintApp } from '../print/PrintApp';
import { ComponentDialog } from '../settings/ComponentDialog';
import { MainApp } from './MainApp';

// No browser context menu anywhere in the page.
document.addEventListener('contextmenu', (e) => e.preventDefault(), true);

const isPrintWindow = new URLSearchParams(location.search).has('print-preview');

createRoot(document.getElementById('root')!).render(
  isPrintWindow ? (
    <LanguageProvider>
      <PrintApp />
    </LanguageProvider>
  ) : (
    <LanguageProvider>
      <StrictMode>
        <MainApp />
      </StrictMode>
      <ComponentDialog />
    </LanguageProvider>
  ),
);
