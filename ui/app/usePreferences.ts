// The window's preferences: the theme (followed live with the system's colour scheme), the reader
// defaults, the thumbnail panel, and the system font list for the editor. Each preference is
// written as JSON whenever it changes.

import { useEffect, useRef, useState } from 'react';
import { errorText, inShell, invoke } from '../foundation/bridge';
import { FONT_STATUS_BROWSER, FONT_STATUS_FAILED, FONT_STATUS_LOADING, FONT_STATUS_READY, prepareFontList } from '../foundation/fonts';
import {
  readReaderDefaults,
  readThemePreference,
  readThumbnails,
  STORAGE_KEYS,
  tryWriteStoredValue,
  type ReaderDefaults,
  type ThemePreference,
} from '../foundation/storage';
import { effectiveTheme, useDocumentTheme, useSystemDark } from '../foundation/theme';

export function usePreferences() {
  const systemDark = useSystemDark();
  const [themePref, setThemePref] = useState<ThemePreference>(() => readThemePreference());
  const themePrefRef = useRef(themePref);
  themePrefRef.current = themePref;
  const [readerDefaults, setReaderDefaults] = useState<ReaderDefaults>(() => readReaderDefaults());
  const readerDefaultsRef = useRef(readerDefaults);
  readerDefaultsRef.current = readerDefaults;
  const [thumbnails, setThumbnails] = useState(() => readThumbnails());
  const [fonts, setFonts] = useState<string[]>([]);
  const [fontStatus, setFontStatus] = useState(inShell() ? FONT_STATUS_LOADING : FONT_STATUS_BROWSER);

  useDocumentTheme(effectiveTheme(themePref, systemDark));

  useEffect(() => void tryWriteStoredValue(STORAGE_KEYS.theme, themePref), [themePref]);
  useEffect(() => void tryWriteStoredValue(STORAGE_KEYS.thumbnails, thumbnails), [thumbnails]);
  useEffect(() => void tryWriteStoredValue(STORAGE_KEYS.readerDefaults, readerDefaults), [readerDefaults]);

  useEffect(() => {
    if (!inShell()) return;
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
  }, []);

  return { themePref, themePrefRef, setThemePref, readerDefaults, readerDefaultsRef, setReaderDefaults, thumbnails, setThumbnails, fonts, fontStatus };
}
