// The window's preferences: the theme (followed live with the system's colour scheme), the reader
// defaults and the thumbnail panel. Each preference is written as JSON whenever it changes.

import { useEffect, useRef, useState } from 'react';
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

  useDocumentTheme(effectiveTheme(themePref, systemDark));

  useEffect(() => void tryWriteStoredValue(STORAGE_KEYS.theme, themePref), [themePref]);
  useEffect(() => void tryWriteStoredValue(STORAGE_KEYS.thumbnails, thumbnails), [thumbnails]);
  useEffect(() => void tryWriteStoredValue(STORAGE_KEYS.readerDefaults, readerDefaults), [readerDefaults]);

  return { themePref, themePrefRef, setThemePref, readerDefaults, readerDefaultsRef, setReaderDefaults, thumbnails, setThumbnails };
}
