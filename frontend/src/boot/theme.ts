import { useSyncExternalStore } from "react";
import type { ThemePreference } from "../bridge/types";

export type Theme = "dark" | "light";

export function resolveTheme(preference: ThemePreference, systemDark: boolean): Theme {
  if (preference === "system") return systemDark ? "dark" : "light";
  return preference;
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
}

const darkQuery = "(prefers-color-scheme: dark)";

export function systemPrefersDark(): boolean {
  return window.matchMedia(darkQuery).matches;
}

function subscribeDark(onChange: () => void): () => void {
  const list = window.matchMedia(darkQuery);
  list.addEventListener("change", onChange);
  return () => list.removeEventListener("change", onChange);
}

/** Whether the system is in dark mode, following every change. */
export function useSystemDark(): boolean {
  return useSyncExternalStore(subscribeDark, systemPrefersDark);
}
