import { useEffect, useRef } from "react";

/** While a scan saves batches into a grid the user is looking at, the list is read again at most this often. */
export const scanRefreshInterval = 10000;

/**
 * The library's answer to "library-changed". A scan announces its batches every second, and each
 * batch lands anywhere in the newest-first order, so reading the list every time replaced the top
 * of the grid under the user's eyes every second. While a scan runs over a grid that shows items,
 * the reads are spaced by `scanRefreshInterval`, and the one held back runs as soon as the scan
 * ends. With nothing shown yet (the first batch of a first scan) or no scan, the list is read at
 * once.
 */
export function useScanAwareRefresh(refresh: () => void, scanning: boolean, showsItems: boolean): () => void {
  const state = useRef({ refresh, spaced: scanning && showsItems, last: -Infinity, timer: undefined as number | undefined });
  state.current.refresh = refresh;
  state.current.spaced = scanning && showsItems;

  const run = () => {
    const current = state.current;
    window.clearTimeout(current.timer);
    current.timer = undefined;
    current.last = Date.now();
    current.refresh();
  };

  // The scan ended (or the grid emptied) with a read held back: it runs now.
  const spaced = scanning && showsItems;
  useEffect(() => {
    if (!spaced && state.current.timer !== undefined) run();
  }, [spaced]);
  useEffect(() => () => window.clearTimeout(state.current.timer), []);

  const onChanged = useRef(() => {
    const current = state.current;
    if (!current.spaced) return run();
    if (current.timer !== undefined) return;
    const wait = current.last + scanRefreshInterval - Date.now();
    if (wait <= 0) return run();
    current.timer = window.setTimeout(run, wait);
  });
  return onChanged.current;
}
