import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { fixClientSizes } from "../testing/observers";
import { flightRest, useGridFlight } from "./gridFlight";
import { VirtualGrid } from "./VirtualGrid";

interface Item {
  id: number;
}
const items = (count: number): Item[] => Array.from({ length: count }, (_, id) => ({ id }));
const getKey = (item: Item) => item.id;
const square = () => 1;

// jsdom lays nothing out: the scroller reports a 1000 × 800 view.
let restoreSizes: () => void;
beforeAll(() => {
  restoreSizes = fixClientSizes({ "vgrid-scroller": { width: 1000, height: 800 } });
});
afterAll(() => restoreSizes());

function grid(list: Item[], extra: Partial<Parameters<typeof VirtualGrid<Item>>[0]> = {}) {
  const renderItem = vi.fn((item: Item) => <span>tile {item.id}</span>);
  const props = { items: list, getKey, getAspect: square, minColumnWidth: 250, gap: 0, radius: 0, label: "Grid", renderItem, ...extra };
  const view = render(<VirtualGrid {...props} />);
  const scroller = view.container.querySelector(".vgrid-scroller") as HTMLElement;
  const scrollTo = (top: number) => {
    scroller.scrollTop = top;
    fireEvent.scroll(scroller);
  };
  return { ...view, props, renderItem, scroller, scrollTo };
}

describe("VirtualGrid", () => {
  it("draws only the tiles in the view plus the overscan, as a labelled list", () => {
    // Four columns of 250 px squares: the band is 0 − 800 to 800 + 800, so rows 0 to 6.
    grid(items(400));
    expect(screen.getByRole("list", { name: "Grid" })).toBeTruthy();
    const cells = screen.getAllByRole("listitem");
    expect(cells).toHaveLength(28);
    expect(cells[5]!.style.transform).toBe("translate(250px, 250px)");
    expect(cells[5]!.style.width).toBe("250px");
  });

  it("renders nothing new while a scroll keeps the same tiles, and moves the band with the scroll", () => {
    const view = grid(items(400));
    const before = view.renderItem.mock.calls.length;
    view.scrollTo(10);
    expect(view.renderItem.mock.calls.length).toBe(before);
    view.scrollTo(2500);
    const ids = screen.getAllByRole("listitem").map((cell) => cell.textContent);
    expect(ids[0]).toBe("tile 24");
  });

  it("asks for more when the end comes near, again on every new item count and on every source change", () => {
    const onEndReached = vi.fn();
    const view = grid(items(8), { onEndReached, endCheck: 1 });
    expect(onEndReached).toHaveBeenCalledTimes(1);
    view.rerender(<VirtualGrid {...view.props} items={items(12)} onEndReached={onEndReached} endCheck={1} />);
    expect(onEndReached).toHaveBeenCalledTimes(2);
    // A page that brought nothing new still changes the source: paging does not stall.
    view.rerender(<VirtualGrid {...view.props} items={items(12)} onEndReached={onEndReached} endCheck={2} />);
    expect(onEndReached).toHaveBeenCalledTimes(3);
    view.rerender(<VirtualGrid {...view.props} items={items(400)} onEndReached={onEndReached} endCheck={3} />);
    expect(onEndReached).toHaveBeenCalledTimes(3);
  });

  it("asks for the next page each time a jump lands at the end of what is loaded", () => {
    // Four columns of 250 px squares: 200 items are 50 rows, 12,500 px; the view is 800 px.
    const onEndReached = vi.fn();
    const view = grid(items(200), { onEndReached, endCheck: 1 });
    expect(onEndReached).not.toHaveBeenCalled();
    act(() => view.scrollTo(12_500 - 800));
    expect(onEndReached).toHaveBeenCalledTimes(1);
    // The page arrives while the view rests at the old end, now far from the new one.
    view.rerender(<VirtualGrid {...view.props} items={items(400)} onEndReached={onEndReached} endCheck={2} />);
    expect(onEndReached).toHaveBeenCalledTimes(1);
    act(() => view.scrollTo(25_000 - 800));
    expect(onEndReached).toHaveBeenCalledTimes(2);
  });

  it("takes the focus for a scrolling key pressed while nothing holds it, and leaves a text field's keys alone", () => {
    const view = grid(items(400));
    const field = document.body.appendChild(document.createElement("input"));
    field.focus();
    fireEvent.keyDown(field, { key: "PageDown" });
    expect(document.activeElement).toBe(field);
    field.remove();
    expect(document.activeElement).toBe(document.body);
    fireEvent.keyDown(document.body, { key: "PageDown" });
    expect(document.activeElement).toBe(view.scroller);
  });

  it("reports the scroll direction every 6 px of travel in one direction", () => {
    const onScrollDirection = vi.fn();
    const view = grid(items(400), { onScrollDirection });
    const steps: [number, boolean[]][] = [
      [5, []],
      [6, [true]],
      [11, []],
      [12, [true]],
      [10, []],
      [6, [false]],
      [20, [true]],
    ];
    for (const [top, want] of steps) {
      onScrollDirection.mockClear();
      act(() => view.scrollTo(top));
      expect(onScrollDirection.mock.calls.map((c) => c[0])).toEqual(want);
    }
  });

  it("shows the footer under the tiles", () => {
    grid(items(3), { footer: <span>loading more</span> });
    expect(screen.getByText("loading more").parentElement!.className).toBe("vgrid-footer");
  });

  it("tells its tiles while it is flung farther than the view's height within 200 ms, until 150 ms after the fling", () => {
    vi.useFakeTimers();
    let clock = 1000;
    const now = vi.spyOn(performance, "now").mockImplementation(() => clock);
    try {
      function Flight() {
        return <span>{useGridFlight() ? "flying" : "resting"}</span>;
      }
      const view = grid(items(4000), { renderItem: () => <Flight /> });
      const shown = () => screen.getAllByRole("listitem")[0]!.textContent;
      // 100 px every 50 ms is 400 px in 200 ms, half the view's 800: the grid rests.
      let top = 0;
      for (let step = 0; step < 10; step++) {
        clock += 50;
        top += 100;
        act(() => view.scrollTo(top));
      }
      expect(shown()).toBe("resting");
      // 300 px every 50 ms is a fling.
      for (let step = 0; step < 10; step++) {
        clock += 50;
        top += 300;
        act(() => view.scrollTo(top));
      }
      expect(shown()).toBe("flying");
      act(() => vi.advanceTimersByTime(flightRest - 1));
      expect(shown()).toBe("flying");
      act(() => vi.advanceTimersByTime(1));
      expect(shown()).toBe("resting");
    } finally {
      now.mockRestore();
      vi.useRealTimers();
    }
  });
});
