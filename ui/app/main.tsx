import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { errorText, inShell, invoke, listenGranted } from './bridge';

// First screen: lists the PDF paths handed to the program (its own command line and later starts).
function LaunchPaths() {
  const [paths, setPaths] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let off: (() => void) | null = null;
    let gone = false;
    (async () => {
      if (!inShell()) return;
      try {
        // Subscribe first, then drain, so nothing handed over in between is lost.
        off = await listenGranted<string[]>('zarvo-pdf-open-files', (more) => setPaths((p) => [...p, ...more]));
        if (gone) off();
        const queued = await invoke<string[]>('take_pending_pdf_paths');
        setPaths((p) => [...queued, ...p]);
      } catch (reason) {
        setError(errorText(reason));
      }
    })();
    return () => {
      gone = true;
      off?.();
    };
  }, []);

  return (
    <main className="launch-paths">
      <h1>Zarvo PDF</h1>
      <p className="version">v{__APP_VERSION__}</p>
      {error && <p role="alert">{error}</p>}
      <ul id="launch-paths">
        {paths.map((p, i) => (
          <li key={`${i}:${p}`} translate="no">
            {p}
          </li>
        ))}
      </ul>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <LaunchPaths />
  </StrictMode>,
);
