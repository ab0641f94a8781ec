import type { TextTable } from "./texts";

/** The platform's name for showing a file in its folder: Explorer on Windows, the desktop's
 * file manager on Linux (where Finder does not exist), Finder on a Mac. */
export function revealLabel(t: TextTable, userAgent: string = navigator.userAgent): string {
  if (userAgent.includes("Windows")) return t.common.revealInExplorer;
  if (userAgent.includes("Linux") && !userAgent.includes("Android")) return t.common.revealInFileManager;
  return t.common.revealInFinder;
}
