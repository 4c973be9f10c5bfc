// The system font list for the editor, asked for once start-up has opened its files, so that the
// first page of a file given at start does not share the machine with the font scan.

import { useEffect, useState } from 'react';
import { errorText, inShell, invoke } from '../foundation/bridge';
import { FONT_STATUS_BROWSER, FONT_STATUS_FAILED, FONT_STATUS_LOADING, FONT_STATUS_READY, prepareFontList } from '../foundation/fonts';

/** The font family names and the status text; `started` is the window's start-up having finished. */
export function useSystemFonts(started: boolean) {
  const [fonts, setFonts] = useState<string[]>([]);
  const [fontStatus, setFontStatus] = useState(inShell() ? FONT_STATUS_LOADING : FONT_STATUS_BROWSER);

  useEffect(() => {
    if (!inShell() || !started) return;
    let alive = true;
    invoke('list_system_fonts')
      .then((answer) => {
        if (!alive) return;
        setFonts(prepareFontList(answer));
        setFontStatus(FONT_STATUS_READY);
      })
      .catch((error) => {
        if (alive) setFontStatus(FONT_STATUS_FAILED + errorText(error));
      });
    return () => {
      alive = false;
    };
  }, [started]);

  return { fonts, fontStatus };
}
