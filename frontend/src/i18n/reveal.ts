import type { TextTable } from "./texts";

/** The platform's name for showing a file in its folder. */
export function revealLabel(t: TextTable): string {
  return navigator.userAgent.includes("Windows") ? t.common.revealInExplorer : t.common.revealInFinder;
}
