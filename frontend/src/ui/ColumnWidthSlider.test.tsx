import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LocaleScope } from "../i18n/LocaleScope";
import { ColumnWidthSlider } from "./ColumnWidthSlider";

describe("ColumnWidthSlider", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function Harness({ commits, echo }: { commits: number[]; echo: boolean }) {
    const [value, setValue] = useState(280);
    return (
      <LocaleScope locale="en">
        <ColumnWidthSlider
          value={value}
          onCommit={(v) => {
            commits.push(v);
            if (echo) setValue(v);
          }}
        />
      </LocaleScope>
    );
  }

  it("commits once, 150 ms after the last move, and shows the moved value throughout", () => {
    const commits: number[] = [];
    render(<Harness commits={commits} echo />);
    const slider = screen.getByRole("slider", { name: "Minimum Column Width" });
    const label = () => screen.getByText(/px$/).textContent;
    for (const v of [290, 300]) {
      fireEvent.change(slider, { target: { value: String(v) } });
      act(() => vi.advanceTimersByTime(100));
      expect(label()).toBe(`${v} px`);
    }
    expect(commits).toEqual([]);
    act(() => vi.advanceTimersByTime(49));
    expect(commits).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(commits).toEqual([300]);
    expect(label()).toBe("300 px");
    act(() => vi.advanceTimersByTime(1000));
    expect(commits).toEqual([300]);
  });

  it("shows the incoming value again once another value comes in", () => {
    function Outer() {
      const [value, setValue] = useState(280);
      return (
        <LocaleScope locale="en">
          <button type="button" onClick={() => setValue(500)}>other</button>
          <ColumnWidthSlider value={value} onCommit={() => {}} />
        </LocaleScope>
      );
    }
    render(<Outer />);
    fireEvent.change(screen.getByRole("slider"), { target: { value: "400" } });
    expect(screen.getByText(/px$/).textContent).toBe("400 px");
    fireEvent.click(screen.getByText("other"));
    expect(screen.getByText(/px$/).textContent).toBe("500 px");
  });

  it("goes back to the stored value when the update fails", async () => {
    render(
      <LocaleScope locale="en">
        <ColumnWidthSlider value={280} onCommit={() => Promise.reject(new Error("disk full"))} />
      </LocaleScope>,
    );
    fireEvent.change(screen.getByRole("slider"), { target: { value: "300" } });
    expect(screen.getByText(/px$/).textContent).toBe("300 px");
    await act(async () => vi.advanceTimersByTime(150));
    expect(screen.getByText(/px$/).textContent).toBe("280 px");
    expect((screen.getByRole("slider") as HTMLInputElement).value).toBe("280");
  });

  it("drops a pending commit when it ends", () => {
    const commits: number[] = [];
    const { unmount } = render(<Harness commits={commits} echo={false} />);
    fireEvent.change(screen.getByRole("slider"), { target: { value: "350" } });
    unmount();
    act(() => vi.advanceTimersByTime(500));
    expect(commits).toEqual([]);
  });
});
