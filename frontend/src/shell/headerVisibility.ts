import { useCallback, useEffect, useRef, useState } from "react";

export const hotZoneHeight = 64;
export const idleDelay = 3000;

function hasKeyboardFocus(header: HTMLElement | null): boolean {
  const focused = document.activeElement;
  if (!header || !focused || !header.contains(focused)) return false;
  try {
    return focused.matches(":focus-visible");
  } catch {
    return false;
  }
}

export interface HeaderElements {
  header: HTMLElement | null;
  belowHost: HTMLElement | null;
}

/**
 * The self-hiding header: shown at start, hidden after the idle delay unless the pointer rests in
 * the hot zone, the below host holds a panel or a header control shows keyboard focus. Never hides
 * at all while `autoHide` is off.
 */
export function useHeaderVisibility(autoHide: boolean, elements: HeaderElements) {
  const [hidden, setHiddenState] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  const inZone = useRef(false);
  const state = useRef({ autoHide, hidden, elements });
  state.current = { autoHide, hidden, elements };

  const arm = useCallback(() => {
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => {
      const { autoHide: applies, elements: current } = state.current;
      if (!applies) return;
      const belowBusy = (current.belowHost?.childElementCount ?? 0) > 0;
      if (inZone.current || belowBusy || hasKeyboardFocus(current.header)) arm();
      else setHiddenState(true);
    }, idleDelay);
  }, []);

  const setHidden = useCallback(
    (flag: boolean) => {
      if (flag) {
        // Where the header does not hide by itself, a page's scrolling does not hide it either.
        if (!state.current.autoHide) return;
        window.clearTimeout(timer.current);
        setHiddenState(true);
      } else {
        setHiddenState(false);
        arm();
      }
    },
    [arm],
  );

  useEffect(() => {
    arm();
    return () => window.clearTimeout(timer.current);
  }, [arm]);

  useEffect(() => {
    const moved = (inside: boolean) => {
      if (inside === inZone.current) return;
      inZone.current = inside;
      if (inside) {
        if (state.current.hidden) setHidden(false);
      } else {
        arm();
      }
    };
    const onMove = (event: PointerEvent) => moved(event.clientY < hotZoneHeight);
    const onLeave = () => moved(false);
    window.addEventListener("pointermove", onMove);
    document.documentElement.addEventListener("pointerleave", onLeave);
    return () => {
      window.removeEventListener("pointermove", onMove);
      document.documentElement.removeEventListener("pointerleave", onLeave);
    };
  }, [arm, setHidden]);

  // Auto-hide returning (a page that now has content under the header) starts the clock afresh;
  // auto-hide ending shows the header.
  const firstRun = useRef(true);
  useEffect(() => {
    if (firstRun.current) {
      firstRun.current = false;
      return;
    }
    if (autoHide) arm();
    else setHiddenState(false);
  }, [autoHide, arm]);

  // A panel closing in the below host re-arms the timer, so the header stays up a full delay after it.
  const below = elements.belowHost;
  useEffect(() => {
    if (!below) return;
    let had = below.childElementCount > 0;
    const observer = new MutationObserver(() => {
      const has = below.childElementCount > 0;
      if (had && !has) arm();
      had = has;
    });
    observer.observe(below, { childList: true });
    return () => observer.disconnect();
  }, [below, arm]);

  return { hidden, setHidden };
}
