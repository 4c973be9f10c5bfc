// The current language of the page and its translation function, for every component below it.
// Where the first language comes from and where a change is kept is the page entry's choice.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { autoTranslate } from './autoTranslate';
import { documentLanguage, isLanguage, type Language } from './language';
import { translate } from './translate';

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

export interface LanguageProviderProps {
  /** The language shown first. */
  initial: Language;
  /** Called with the language on start and after every change, to keep the choice. */
  onLanguage?: (language: Language) => void;
  children: ReactNode;
}

export function LanguageProvider({ initial, onLanguage, children }: LanguageProviderProps) {
  const [language, setLanguageState] = useState<Language>(initial);
  const onLanguageRef = useRef(onLanguage);
  onLanguageRef.current = onLanguage;
  const setLanguage = useCallback((next: Language) => {
    if (isLanguage(next)) setLanguageState(next);
  }, []);

  useEffect(() => {
    document.documentElement.lang = documentLanguage(language);
    onLanguageRef.current?.(language);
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
