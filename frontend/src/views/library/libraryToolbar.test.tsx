import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RunningJob } from "../../bridge/types";
import { LocaleScope } from "../../i18n/LocaleScope";
import type { ToolbarHost } from "../../shell/ToolbarSlot";
import { LibraryToolbar } from "./LibraryToolbar";
import { useScanAwareRefresh, scanRefreshInterval } from "./scanRefresh";

describe("the library toolbar's numbers", () => {
  const toolbarHost = document.body.appendChild(document.createElement("div"));
  const toolbar: ToolbarHost = { host: toolbarHost, belowHost: null, setHidden: () => {}, setCovered: () => {}, setPinned: () => {} };
  const scan = (processed: number, total: number | null): RunningJob => ({ kind: "scan", processed, total, current: null });
  const bar = (count: number | null, running: RunningJob | null) => (
    <LocaleScope locale="en">
      <LibraryToolbar
        toolbar={toolbar}
        filter="all"
        onFilter={() => {}}
        count={count}
        scan={running}
        onCancelScan={() => {}}
        onOpenCarousel={() => {}}
        fullScreen={{ fullscreen: false, setFullscreen: async () => {}, toggle: async () => {} }}
        onToggleFullScreen={() => {}}
      />
    </LocaleScope>
  );

  it("keeps the count's box from shrinking as the number changes", () => {
    const view = render(bar(12345, null));
    const width = () => (toolbarHost.querySelector(".library-count") as HTMLElement).style.minWidth;
    expect(screen.getByText("12,345 items")).toBeTruthy();
    const wide = width();
    expect(wide).toContain("12ch");
    view.rerender(bar(7, null));
    expect(width()).toBe(wide);
  });

  it("reserves the width of the scan's final count from its first step", () => {
    const view = render(bar(null, scan(3, 12000)));
    const width = () => (toolbarHost.querySelector(".library-scan-text") as HTMLElement).style.minWidth;
    // "Scanning 12,000 / 12,000"
    expect(width()).toBe("24ch");
    view.rerender(bar(null, scan(11999, 12000)));
    expect(width()).toBe("24ch");
  });
});

describe("useScanAwareRefresh", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function Probe(props: { refresh: () => void; scanning: boolean; showsItems: boolean; expose: (fn: () => void) => void }) {
    props.expose(useScanAwareRefresh(props.refresh, props.scanning, props.showsItems));
    return null;
  }
  const setup = (scanning: boolean, showsItems: boolean) => {
    const refresh = vi.fn();
    let changed = () => {};
    const view = render(<Probe refresh={refresh} scanning={scanning} showsItems={showsItems} expose={(fn) => (changed = fn)} />);
    const rerender = (s: boolean, i: boolean) => view.rerender(<Probe refresh={refresh} scanning={s} showsItems={i} expose={(fn) => (changed = fn)} />);
    return { refresh, changed: () => act(() => changed()), rerender };
  };

  it.each([
    { name: "no scan", scanning: false, showsItems: true },
    { name: "a scan with nothing shown yet", scanning: true, showsItems: false },
  ])("reads the list on every change with $name", ({ scanning, showsItems }) => {
    const { refresh, changed } = setup(scanning, showsItems);
    changed();
    changed();
    changed();
    expect(refresh).toHaveBeenCalledTimes(3);
  });

  it("spaces the reads while a scan fills a shown grid, and runs the held one when the scan ends", () => {
    const { refresh, changed, rerender } = setup(true, true);
    changed();
    expect(refresh).toHaveBeenCalledTimes(1);
    for (let second = 1; second < 10; second++) {
      act(() => vi.advanceTimersByTime(1000));
      changed();
    }
    expect(refresh).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(scanRefreshInterval - 9000));
    expect(refresh).toHaveBeenCalledTimes(2);
    changed();
    act(() => vi.advanceTimersByTime(3000));
    expect(refresh).toHaveBeenCalledTimes(2);
    rerender(false, true);
    expect(refresh).toHaveBeenCalledTimes(3);
  });
});
