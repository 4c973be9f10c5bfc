// The light or dark theme of the page, from the stored choice or the print window's address.

import { useEffect, useState } from 'react';
import type { ThemePreference } from './storage';

export type Theme = 'light' | 'dark';

const DARK_QUERY = '(prefers-color-scheme: dark)';

/** Dark for "dark", or for "system" while the desktop prefers dark; light otherwise. */
export function effectiveTheme(preference: ThemePreference | string, systemDark: boolean): Theme {
  if (preference === 'dark') return 'dark';
  if (preference === 'system') return systemDark ? 'dark' : 'light';
  return 'light';
}

/** The print window's theme from its address: absent or "system" follows the desktop. */
export function printWindowTheme(search: string, systemDark: boolean): Theme {
  const value = new URLSearchParams(search).get('theme') ?? 'system';
  return effectiveTheme(value, systemDark);
}

function systemPrefersDark(): boolean {
  return typeof matchMedia === 'function' && matchMedia(DARK_QUERY).matches;
}

/** Whether the desktop prefers a dark colour scheme, followed live. */
export function useSystemDark(): boolean {
  const [dark, setDark] = useState(systemPrefersDark);
  useEffect(() => {
    if (typeof matchMedia !== 'function') return;
    const query = matchMedia(DARK_QUERY);
    const update = () => setDark(query.matches);
    update();
    query.addEventListener('change', update);
    return () => query.removeEventListener('change', update);
  }, []);
  return dark;
}

/** Keeps the root element's data-theme at the given theme. */
export function useDocumentTheme(theme: Theme): void {
  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);
}
