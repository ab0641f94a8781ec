import { createContext, useContext, useLayoutEffect, type ReactNode } from "react";
import { applyLanguage, languageTags, textTables, type LanguageTag, type TextTable } from "./texts";

const LocaleContext = createContext<TextTable>(textTables.en);

export function LocaleScope({ locale, children }: { locale: LanguageTag; children: ReactNode }) {
  // Layout effect: the lang attribute (and with it the fonts) changes in the same frame as the texts.
  useLayoutEffect(() => applyLanguage(locale), [locale]);
  return <LocaleContext.Provider value={textTables[locale]}>{children}</LocaleContext.Provider>;
}

/** The text table of the nearest LocaleScope. */
export function useTexts(): TextTable {
  return useContext(LocaleContext);
}

/** The language of the nearest LocaleScope. */
export function useLanguage(): LanguageTag {
  const table = useTexts();
  return languageTags.find((tag) => textTables[tag] === table) ?? "en";
}
