import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import "./OverlayScrollbar.css";

const fadeDelay = 1000;
const minThumb = 32;
const pageStep = 0.9;

export interface ThumbGeometry {
  active: boolean;
  length: number;
  offset: number;
  /** Scroll range per pixel of thumb travel; 0 when the thumb cannot move. */
  scrollPerPixel: number;
}

/** Where the thumb sits for a scroll position; an inactive bar has nothing to show. */
export function thumbGeometry(scrollTop: number, viewport: number, content: number, track: number): ThumbGeometry {
  const range = content - viewport;
  if (!(range > 1 && track > 0)) return { active: false, length: 0, offset: 0, scrollPerPixel: 0 };
  const length = Math.min(track, Math.max(minThumb, (track * viewport) / content));
  const free = track - length;
  return {
    active: true,
    length,
    offset: free * Math.min(1, Math.max(0, scrollTop / range)),
    scrollPerPixel: free > 0 ? range / free : 0,
  };
}

export interface OverlayScrollbarProps {
  scroller: HTMLElement | null;
  content: HTMLElement | null;
}

// The thumb follows the scroll through its element's style, never through a React render; React
// only hears when the bar turns active or inactive and when the pointer state changes its look.
export function OverlayScrollbar({ scroller, content }: OverlayScrollbarProps) {
  const track = useRef<HTMLDivElement>(null);
  const thumb = useRef<HTMLDivElement>(null);
  const geometry = useRef<ThumbGeometry>({ active: false, length: 0, offset: 0, scrollPerPixel: 0 });
  const drag = useRef<{ pointer: number; startY: number; startTop: number } | null>(null);
  const hideTimer = useRef<number | undefined>(undefined);
  const [active, setActive] = useState(false);
  const [engaged, setEngaged] = useState({ hover: false, dragging: false });

  const measure = useCallback(() => {
    if (!scroller || !track.current || !thumb.current) return;
    const next = thumbGeometry(scroller.scrollTop, scroller.clientHeight, scroller.scrollHeight, track.current.clientHeight);
    geometry.current = next;
    thumb.current.style.height = `${next.length}px`;
    thumb.current.style.transform = `translateY(${next.offset}px)`;
    setActive(next.active);
  }, [scroller]);

  useEffect(() => {
    if (!scroller) return;
    const onScroll = () => {
      measure();
      track.current?.classList.add("is-shown");
      window.clearTimeout(hideTimer.current);
      hideTimer.current = window.setTimeout(() => track.current?.classList.remove("is-shown"), fadeDelay);
    };
    scroller.addEventListener("scroll", onScroll, { passive: true });
    const observer = new ResizeObserver(() => measure());
    observer.observe(scroller);
    if (content) observer.observe(content);
    if (track.current) observer.observe(track.current);
    measure();
    return () => {
      scroller.removeEventListener("scroll", onScroll);
      observer.disconnect();
      window.clearTimeout(hideTimer.current);
    };
  }, [scroller, content, measure]);

  const onTrackDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || !scroller || !thumb.current) return;
    event.preventDefault();
    if (event.target === thumb.current) {
      thumb.current.setPointerCapture(event.pointerId);
      drag.current = { pointer: event.pointerId, startY: event.clientY, startTop: scroller.scrollTop };
      setEngaged((e) => ({ ...e, dragging: true }));
      return;
    }
    const thumbTop = thumb.current.getBoundingClientRect().top;
    const step = pageStep * scroller.clientHeight;
    scroller.scrollBy({ top: event.clientY < thumbTop ? -step : step, behavior: "smooth" });
  };

  const onThumbMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointer !== event.pointerId || !scroller) return;
    const perPixel = geometry.current.scrollPerPixel;
    if (perPixel > 0) scroller.scrollTop = current.startTop + (event.clientY - current.startY) * perPixel;
  };

  const endDrag = () => {
    if (!drag.current) return;
    drag.current = null;
    setEngaged((e) => ({ ...e, dragging: false }));
  };

  const classes = ["overlay-scrollbar", active && "is-active", (engaged.hover || engaged.dragging) && "is-engaged"];
  return (
    <div
      ref={track}
      className={classes.filter(Boolean).join(" ")}
      aria-hidden="true"
      onPointerDown={onTrackDown}
      onPointerEnter={() => setEngaged((e) => ({ ...e, hover: true }))}
      onPointerLeave={() => setEngaged((e) => ({ ...e, hover: false }))}
    >
      <div
        ref={thumb}
        className="overlay-scrollbar-thumb"
        onPointerMove={onThumbMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onLostPointerCapture={endDrag}
      />
    </div>
  );
}
