import { useEffect, useLayoutEffect, useMemo, useRef, useState, type Key, type ReactNode, type UIEvent } from "react";
import { flightRest, flightSpan, GridFlightContext } from "./gridFlight";
import { layoutItems, type LayoutCache } from "./incrementalLayout";
import type { Box } from "./masonry";
import { OverlayScrollbar } from "./OverlayScrollbar";
import { useScrollKeys } from "./scrollKeys";
import "./VirtualGrid.css";

export interface VirtualGridProps<T> {
  items: readonly T[];
  getKey: (item: T) => Key;
  getAspect: (item: T) => number;
  minColumnWidth: number;
  gap: number;
  topGap?: number | undefined;
  radius: number;
  label: string;
  renderItem: (item: T, index: number, box: Box) => ReactNode;
  onEndReached?: (() => void) | undefined;
  onScrollDirection?: ((down: boolean) => void) | undefined;
  footer?: ReactNode;
  /**
   * Any value that changes whenever the list's source changes (a paged store's snapshot): while the
   * end is reached, each change asks for more again, so a page that added nothing new cannot stall
   * the paging.
   */
  endCheck?: unknown;
}

const minOverscan = 400;
const directionHysteresis = 6;

function sameIndexes(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

export function VirtualGrid<T>(props: VirtualGridProps<T>) {
  const { items, getKey, getAspect, minColumnWidth, gap, radius, label, renderItem, footer, endCheck } = props;
  const topGap = props.topGap ?? gap;
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const [content, setContent] = useState<HTMLDivElement | null>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [visible, setVisible] = useState<number[]>([]);
  const [endReached, setEndReached] = useState(false);
  const [flying, setFlying] = useState(false);
  // Where the scroll stood when the current stretch of `flightSpan` ms began, and the timer that ends a fling.
  const flight = useRef({ since: -Infinity, from: 0, rest: undefined as ReturnType<typeof setTimeout> | undefined });
  const cache = useRef<LayoutCache<T> | null>(null);
  const scroll = useRef({ top: 0, lastTop: 0, down: false, anchor: 0 });
  const callbacks = useRef({ onEndReached: props.onEndReached, onScrollDirection: props.onScrollDirection });
  callbacks.current = { onEndReached: props.onEndReached, onScrollDirection: props.onScrollDirection };

  useScrollKeys(scroller);

  useLayoutEffect(() => {
    if (!scroller) return;
    const measure = () => setSize((s) => (s.width === scroller.clientWidth && s.height === scroller.clientHeight ? s : { width: scroller.clientWidth, height: scroller.clientHeight }));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(scroller);
    return () => observer.disconnect();
  }, [scroller]);

  // The layout object grows in place on append; the count tells React that it changed.
  const { layout, count } = useMemo(() => {
    const next = layoutItems(cache, items, getAspect, size.width, minColumnWidth, gap, topGap);
    return { layout: next, count: next.count };
  }, [items, getAspect, size.width, minColumnWidth, gap, topGap]);

  // React hears of a scroll only when the set of drawn tiles or the end condition changes.
  const drawn = useRef({ visible, endReached });
  const refreshBand = (top: number) => {
    const overscan = Math.max(size.height, minOverscan);
    const next = size.width > 0 ? layout.visibleIndexes(top - overscan, top + size.height + overscan) : [];
    const end = size.width > 0 && layout.height - (top + size.height) < 1.5 * size.height;
    if (!sameIndexes(drawn.current.visible, next)) {
      drawn.current.visible = next;
      setVisible(next);
    }
    if (drawn.current.endReached !== end) {
      drawn.current.endReached = end;
      setEndReached(end);
    }
  };

  useLayoutEffect(() => refreshBand(scroll.current.top), [layout, count, size.width, size.height]);

  useEffect(() => () => clearTimeout(flight.current.rest), []);

  // Read from the ref: the layout effect above has already judged the current items.
  useEffect(() => {
    if (drawn.current.endReached) callbacks.current.onEndReached?.();
  }, [endReached, items.length, endCheck]);

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const s = event.currentTarget.scrollTop;
    const memory = scroll.current;
    memory.top = s;
    const down = s > memory.lastTop;
    if (down !== memory.down) {
      memory.down = down;
      memory.anchor = memory.lastTop;
    }
    if (Math.abs(s - memory.anchor) >= directionHysteresis) {
      callbacks.current.onScrollDirection?.(down);
      memory.anchor = s;
    }
    const now = performance.now();
    const stretch = flight.current;
    if (now - stretch.since > flightSpan) {
      stretch.since = now;
      stretch.from = memory.lastTop;
    }
    if (Math.abs(s - stretch.from) > Math.max(size.height, minOverscan)) {
      stretch.since = now;
      stretch.from = s;
      setFlying(true);
      clearTimeout(stretch.rest);
      stretch.rest = setTimeout(() => setFlying(false), flightRest);
    }
    memory.lastTop = s;
    refreshBand(s);
  };

  const hasFooter = footer !== undefined && footer !== null && footer !== false;
  return (
    <div className="vgrid">
      <div ref={setScroller} className="vgrid-scroller" tabIndex={-1} onScroll={onScroll}>
        <div ref={setContent} className="vgrid-content">
          <GridFlightContext.Provider value={flying}>
            <div role="list" aria-label={label} className="vgrid-canvas" style={{ height: layout.height }}>
              {visible.map((index) => {
                const item = items[index];
                if (item === undefined) return null;
                const box = layout.box(index);
                return (
                  <div
                    key={getKey(item)}
                    role="listitem"
                    className="vgrid-cell"
                    style={{ transform: `translate(${box.x}px, ${box.y}px)`, width: box.width, height: box.height, borderRadius: radius }}
                  >
                    {renderItem(item, index, box)}
                  </div>
                );
              })}
            </div>
          </GridFlightContext.Provider>
          {hasFooter && <div className="vgrid-footer">{footer}</div>}
        </div>
      </div>
      <OverlayScrollbar scroller={scroller} content={content} />
    </div>
  );
}
