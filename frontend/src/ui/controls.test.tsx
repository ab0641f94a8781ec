import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { stubMatchMedia } from "../testing/fakeHost";
import { ProgressBar } from "./ProgressBar";
import { SegmentedControl } from "./SegmentedControl";
import { SettingsRow, StatusText } from "./Settings";
import { useDebounced, useReducedMotion } from "./signals";
import { Switch } from "./Switch";

describe("ProgressBar", () => {
  const cases: { value: number | null; now: string | null }[] = [
    { value: 1.2, now: "100" },
    { value: -0.5, now: "0" },
    { value: 0.424, now: "42" },
    { value: null, now: null },
  ];
  for (const c of cases) {
    it(`${c.value} shows ${c.now ?? "indeterminate"}`, () => {
      render(<ProgressBar value={c.value} label="Scan progress" />);
      const bar = screen.getByRole("progressbar", { name: "Scan progress" });
      expect(bar.getAttribute("aria-valuenow")).toBe(c.now);
      expect(bar.getAttribute("aria-valuemin")).toBe("0");
      expect(bar.getAttribute("aria-valuemax")).toBe("100");
    });
  }
});

describe("SettingsRow", () => {
  const long = "Plays clips in the grid as they come into view; on a slow network only the clip under the pointer plays.";
  it.each([
    { name: "plain text", description: long, text: long },
    { name: "a status line", description: <StatusText tone="error">{long}</StatusText>, text: long },
  ])("shows the whole description on hover for $name, and a later text replaces it", ({ description, text }) => {
    const view = render(<SettingsRow label="Video" description={description} />);
    const shown = screen.getByText(text).closest(".settings-row-description") as HTMLElement;
    expect(shown.title).toBe(text);
    view.rerender(<SettingsRow label="Video" description="Short" />);
    expect(screen.getByText("Short").title).toBe("Short");
  });
});

describe("choice controls", () => {
  it("SegmentedControl is a named radio group that reports clicks", () => {
    const onChange = vi.fn();
    const options = [
      { value: "dark", label: "Dark" },
      { value: "light", label: "Light" },
    ] as const;
    render(<SegmentedControl label="Theme" options={options} value="dark" onChange={onChange} />);
    expect(screen.getByRole("radiogroup", { name: "Theme" })).toBeTruthy();
    expect(screen.getByRole("radio", { name: "Dark" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("radio", { name: "Light" }));
    expect(onChange).toHaveBeenCalledWith("light");
  });

  it("Switch reports the negation and honours disabled", () => {
    const onChange = vi.fn();
    const { rerender } = render(<Switch label="Tile Spacing" checked onChange={onChange} />);
    fireEvent.click(screen.getByRole("switch", { name: "Tile Spacing" }));
    expect(onChange).toHaveBeenCalledWith(false);
    rerender(<Switch label="Tile Spacing" checked={false} disabled onChange={onChange} />);
    fireEvent.click(screen.getByRole("switch"));
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("StatusText announces only errors", () => {
    render(
      <>
        <StatusText tone="ok">done</StatusText>
        <StatusText tone="error">failed</StatusText>
      </>,
    );
    expect(screen.getByRole("alert").textContent).toBe("failed");
  });
});

describe("signals", () => {
  afterEach(() => vi.useRealTimers());

  it("useDebounced takes a value only after it stayed unchanged for the delay", () => {
    vi.useFakeTimers();
    const { result, rerender } = renderHook(({ v }) => useDebounced(v, 300), { initialProps: { v: "a" } });
    expect(result.current).toBe("a");
    rerender({ v: "b" });
    act(() => vi.advanceTimersByTime(200));
    rerender({ v: "c" });
    act(() => vi.advanceTimersByTime(299));
    expect(result.current).toBe("a");
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe("c");
  });

  it("useReducedMotion follows the media query", () => {
    const media = stubMatchMedia();
    const { result } = renderHook(() => useReducedMotion());
    expect(result.current).toBe(false);
    act(() => media.set("(prefers-reduced-motion: reduce)", true));
    expect(result.current).toBe(true);
  });
});
