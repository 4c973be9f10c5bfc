// The page's entry: the print window's application or the document workspace.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/app.css';
import { LanguageProvider } from '../i18n/LanguageProvider';
import { initialLanguage, rememberLanguage } from '../foundation/storage';
import { PrintWindowApp } from '../print/PrintWindowApp';
import { ComponentDialog } from '../settings/ComponentDialog';
import { MainApp } from './MainApp';
import { installNativeClient } from '../viewer/native/client';
import { beginStartup } from './earlyStartup';
import { keepParseWorkerReady } from '../document/parsing/runner';

// No browser context menu anywhere in the page.
document.addEventListener('contextmenu', (e) => e.preventDefault(), true);

const isPrintWindow = new URLSearchParams(location.search).has('print-preview');
// The document window draws large files with the back-end's native renderer when it can.
if (!isPrintWindow) installNativeClient();
// The files given at start are read while the application renders.
if (!isPrintWindow) beginStartup();
// Every file the document window opens has its pages decided in the parse worker: one is kept
// ready ahead (the print window receives documents already decided).
if (!isPrintWindow) keepParseWorkerReady();

createRoot(document.getElementById('root')!).render(
  isPrintWindow ? (
    <LanguageProvider initial={initialLanguage()} onLanguage={(language) => rememberLanguage(language)}>
      <PrintWindowApp />
    </LanguageProvider>
  ) : (
    <LanguageProvider initial={initialLanguage()} onLanguage={(language) => rememberLanguage(language)}>
      <StrictMode>
        <MainApp />
      </StrictMode>
      <ComponentDialog />
    </LanguageProvider>
  ),
);
