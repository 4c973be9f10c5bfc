// The current language of the page: chosen from the address, then local storage, then English.

import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { autoTranslate } from './autoTranslate';
import { translate } from './translate';
import { readStoredLanguage, STORAGE_KEYS, tryWriteStoredValue, type KeyValueStore, pageStorage, type Language } from '../foundation/storage';

export interface LanguageContextValue {
  language: Language;
  setLanguage: (language: Language) => void;
  t: (text: string) => string;
}

export const LanguageContext = createContext<LanguageContextValue>({
  language: 'en',
  setLanguage: () => {},
  t: (text) => text,
});

function isLanguage(v: unknown): v is Language {
  return v === 'en' || v === 'th' || v === 'zh';
}

/** The address's lang when it is a language of the page, else the stored choice, else English. */
export function initialLanguage(search: string = typeof location === 'undefined' ? '' : location.search, store: KeyValueStore | null = pageStorage()): Language {
  const fromAddress = new URLSearchParams(search).get('lang');
  if (isLanguage(fromAddress)) return fromAddress;
  return readStoredLanguage(store);
}

/** The value of the document's language attribute for a language. */
export function documentLanguage(language: Language): string {
  return language === 'zh' ? 'zh-CN' : language;
}

export function LanguageProvider({ children }: { children: ReactNode }) {
  const [language, setLanguageState] = useState<Language>(() => initialLanguage());
  const setLanguage = useCallback((next: Language) => {
    if (isLanguage(next)) setLanguageState(next);
  }, []);

  useEffect(() => {
    document.documentElement.lang = documentLanguage(language);
    tryWriteStoredValue(STORAGE_KEYS.language, language);
  }, [language]);

  const value = useMemo<LanguageContextValue>(
    () => ({ language, setLanguage, t: (text: string) => translate(text, language) }),
    [language, setLanguage],
  );
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageContextValue {
  return useContext(LanguageContext);
}

/** The current t, and a function that translates a rendered tree with it. */
export function useTranslation(): LanguageContextValue & { tr: (node: ReactNode) => ReactNode } {
  const ctx = useContext(LanguageContext);
  const tr = useCallback((node: ReactNode) => autoTranslate(node, ctx.t), [ctx.t]);
  return { ...ctx, tr };
}
