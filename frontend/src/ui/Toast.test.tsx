import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Toast, useToastState, type ToastState } from "./Toast";

describe("Toast", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  let state: ToastState;
  function Page() {
    state = useToastState();
    return <Toast toast={state.toast} clear={state.clear} />;
  }

  it("numbers toasts from 1 and clears 2400 ms after showing", () => {
    render(<Page />);
    act(() => state.show("Path copied"));
    expect(state.toast).toEqual({ id: 1, message: "Path copied" });
    expect(screen.getByRole("status").textContent).toBe("Path copied");
    act(() => vi.advanceTimersByTime(2399));
    expect(screen.queryByRole("status")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("a second toast replaces the first and restarts the clock", () => {
    render(<Page />);
    act(() => state.show("first"));
    act(() => vi.advanceTimersByTime(2000));
    act(() => state.show("second"));
    expect(state.toast?.id).toBe(2);
    expect(screen.getAllByRole("status").map((e) => e.textContent)).toEqual(["second"]);
    act(() => vi.advanceTimersByTime(2399));
    expect(screen.getByRole("status").textContent).toBe("second");
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("the same message shown again still restarts the clock", () => {
    render(<Page />);
    act(() => state.show("same"));
    act(() => vi.advanceTimersByTime(2000));
    act(() => state.show("same"));
    act(() => vi.advanceTimersByTime(2000));
    expect(screen.getByRole("status").textContent).toBe("same");
  });
});
