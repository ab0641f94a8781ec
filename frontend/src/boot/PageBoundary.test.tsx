import { waitFor } from "@testing-library/react";
import { useEffect, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../testing/fakeHost";
import { PageBoundary } from "./PageBoundary";

// A view that throws while it is broken; the test breaks it again later through `breakView`.
let broken = false;
let mounts = 0;
let breakView = () => {};
function View() {
  const [, setBreaks] = useState(0);
  useEffect(() => {
    mounts += 1;
    breakView = () => {
      broken = true;
      setBreaks((n) => n + 1);
    };
  }, []);
  if (broken) throw new Error("Cannot read properties of undefined (reading 'id')");
  return <p>shown</p>;
}

describe("PageBoundary", () => {
  let host: FakeHost;
  let element: HTMLElement;
  let root: Root;
  let reports: unknown[];
  // The root's own handlers: whether a caught error's cause went away (React renders a failed view
  // once more by itself, so only a cause that stays reaches the boundary), and what got past it.
  let cured: boolean;
  let uncaught: ReturnType<typeof vi.fn<(error: unknown) => void>>;

  // Outside act, as in the program: act would hand an error that got past the boundary to the test.
  const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
  beforeEach(() => {
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(0);
    host = installFakeHost();
    reports = [];
    host.answers.set("framework:window.report_error", (args) => void reports.push(args));
    broken = false;
    mounts = 0;
    cured = true;
    uncaught = vi.fn<(error: unknown) => void>();
    element = document.createElement("div");
    document.body.append(element);
    root = createRoot(element, {
      onCaughtError: () => {
        if (cured) broken = false;
      },
      onUncaughtError: uncaught,
    });
  });
  afterEach(() => {
    root.unmount();
    element.remove();
    vi.useRealTimers();
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = true;
  });

  // Each step ends once the page shows, or once an error got past the boundary.
  const settled = () =>
    waitFor(() => expect(element.textContent === "shown" || uncaught.mock.calls.length > 0).toBe(true));
  const mount = () => {
    root.render(<PageBoundary><View /></PageBoundary>);
    return settled();
  };
  // Every error the boundary catches is reported once.
  const breakAt = async (seconds: number) => {
    vi.setSystemTime(seconds * 1000);
    const before = reports.length;
    breakView();
    await waitFor(() => expect(reports.length).toBe(before + 1));
    await settled();
  };
  const message = { message: "Cannot read properties of undefined (reading 'id')" };

  it("logs a render error at Error with its message and mounts the page again", async () => {
    broken = true;
    await mount();
    await waitFor(() => expect(reports).toEqual([message]));
    expect(element.textContent).toBe("shown");
    await breakAt(1);
    expect(reports).toEqual([message, message]);
    expect(element.textContent).toBe("shown");
    expect(mounts).toBe(2);
    expect(uncaught).not.toHaveBeenCalled();
  });

  it("mounts a page that keeps failing again 3 times, then hands the error to the root", async () => {
    cured = false;
    broken = true;
    await mount();
    await waitFor(() => expect(reports).toEqual([message, message, message, message]));
    expect(uncaught).toHaveBeenCalledTimes(1);
    expect(uncaught.mock.calls[0]![0]).toEqual(new Error(message.message));
  });

  it("counts the mounts of the last 60 s only", async () => {
    await mount();
    for (const seconds of [0, 20, 40, 61]) await breakAt(seconds);
    expect(element.textContent).toBe("shown");
    expect(uncaught).not.toHaveBeenCalled();
    // Three mounts again within 60 s (at 20, 40 and 61 s): the next failure is left.
    await breakAt(62);
    expect(uncaught).toHaveBeenCalledTimes(1);
    expect(reports).toHaveLength(5);
  });
});
