// The main page keeps the section it shows in its address (the fragment, "#settings"), which
// outlives the page: the window loads its page again there after the web process ended, and a page
// mounted again after a render error reads it too. A window opened anew starts without it.
import type { MainSection } from "../bridge/types";
import { sections } from "./SectionNav";

export function sectionInAddress(): MainSection | null {
  const kept = window.location.hash.slice(1);
  return sections.find((section) => section === kept) ?? null;
}

/** Writes the section into the address in place: no navigation, no new history entry. */
export function keepSectionInAddress(section: MainSection): void {
  if (window.location.hash === `#${section}`) return;
  window.history.replaceState(window.history.state, "", `#${section}`);
}
