import { en } from "./en";
import { ja } from "./ja";
import type { TextTable } from "./textTable";
import { zhCN } from "./zhCN";

export type { TextTable };
export type LanguageTag = "zh-CN" | "en" | "ja";
export type LanguagePreference = "system" | LanguageTag;

export const languageTags: readonly LanguageTag[] = ["zh-CN", "en", "ja"];

export const languageNames: Record<LanguageTag, string> = {
  "zh-CN": "简体中文",
  en: "English",
  ja: "日本語",
};

export const textTables: Record<LanguageTag, TextTable> = { "zh-CN": zhCN, en, ja };

let current: TextTable = zhCN;

/** The table for code that runs outside any view (error fallback, start-up failure text). */
export function currentTexts(): TextTable {
  return current;
}

export function applyLanguage(tag: LanguageTag): void {
  document.documentElement.setAttribute("lang", tag);
  current = textTables[tag];
}

export function pickBrowserLanguage(tags: readonly string[]): LanguageTag {
  for (const tag of tags) {
    const primary = tag.split(/[-_]/, 1)[0]?.toLowerCase();
    if (primary === "zh") return "zh-CN";
    if (primary === "en") return "en";
    if (primary === "ja") return "ja";
  }
  return "en";
}

export function resolveLocale(preference: LanguagePreference, systemLocale: LanguageTag): LanguageTag {
  return preference === "system" ? systemLocale : preference;
}
