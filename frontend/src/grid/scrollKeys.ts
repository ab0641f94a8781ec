// Keys that scroll go to the grid whenever nothing else wants them. The engine scrolls whatever
// holds the focus, or else what was last clicked; at start nothing is either, and the focused or
// clicked tile or preview is gone again once the grid scrolled past it or the preview closed, so
// the keys would scroll nothing until the next click on a tile.
import { useEffect } from "react";

const scrollingKeys = new Set(["PageDown", "PageUp", "End", "Home", "ArrowDown", "ArrowUp", " "]);

// While one of these is open, keys belong to it and the grid behind stays where it is.
const keyOwners = '[aria-modal="true"], [role="menu"]';

/**
 * Whether a key press nobody handled should scroll the grid's scroller: a plain scrolling key
 * pressed while nothing holds the focus, or while a button or link outside the grid does (they do
 * nothing with these keys, except Space, which presses them). Text fields, menus and dialogs keep
 * their keys.
 */
export function takesScrollKey(event: KeyboardEvent, scroller: HTMLElement): boolean {
  if (event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return false;
  if (!scrollingKeys.has(event.key)) return false;
  const document = scroller.ownerDocument;
  const target = event.target;
  if (!(target instanceof document.defaultView!.Element) || scroller.contains(target)) return false;
  if (document.querySelector(keyOwners)) return false;
  if (target === document.body || target === document.documentElement) return true;
  return event.key !== " " && target.matches("button, a[href]") && !target.closest('[role="dialog"], [role="menu"]');
}

/**
 * Hands the scroller the focus when a key it should take arrives elsewhere; the engine's own
 * handling of the key, which comes after the page's, then scrolls it, and so do the keys after it.
 */
export function useScrollKeys(scroller: HTMLElement | null): void {
  useEffect(() => {
    if (!scroller) return;
    const view = scroller.ownerDocument.defaultView!;
    // Bubble phase: whoever handles the key on its way (a menu, the preview) has done so.
    const onKeyDown = (event: KeyboardEvent) => {
      if (takesScrollKey(event, scroller)) scroller.focus({ preventScroll: true });
    };
    view.addEventListener("keydown", onKeyDown);
    return () => view.removeEventListener("keydown", onKeyDown);
  }, [scroller]);
}
