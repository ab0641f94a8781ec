import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MainSection } from "../bridge/types";
import { LocaleScope } from "../i18n/LocaleScope";
import { defaultSettings, installFakeHost, type FakeHost } from "../testing/fakeHost";
import { MainShell } from "./MainShell";
import { ToolbarSlot, useToolbarPinned, type ToolbarHost } from "./ToolbarSlot";

// The library page is a later change; a stand-in page that uses the toolbar host the same way
// shows the shell's side of the contract.
let pageToolbar: ToolbarHost | null = null;
vi.mock("../views/LibraryPage", () => ({
  LibraryPage({ toolbar }: { toolbar: ToolbarHost }) {
    pageToolbar = toolbar;
    const [panel, setPanel] = useState(false);
    const [empty, setEmpty] = useState(false);
    useToolbarPinned(toolbar, empty);
    return (
      <ToolbarSlot toolbar={toolbar} label="Library actions" below={panel ? <div>panel</div> : undefined}>
        <button type="button" onClick={() => setPanel((p) => !p)}>
          Filters
        </button>
        <button type="button" onClick={() => setEmpty((e) => !e)}>
          Empty
        </button>
      </ToolbarSlot>
    );
  },
}));

describe("MainShell", () => {
  let host: FakeHost;
  beforeEach(() => {
    vi.useFakeTimers();
    host = installFakeHost();
  });
  afterEach(() => vi.useRealTimers());

  const mount = (section: MainSection | null = null) =>
    render(
      <LocaleScope locale="en">
        <MainShell
          initialSection={section}
          settings={{ ...defaultSettings }}
          version="1.0.0"
          dataDir="/data"
          updateSettings={async () => ({ ...defaultSettings })}
        />
      </LocaleScope>,
    );
  const header = () => document.querySelector("header")!;
  const isShown = () => !header().classList.contains("is-hidden") && !header().inert;
  const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
  const pointerAt = (y: number) => fireEvent.pointerMove(window, { clientY: y });

  it("starts on the payload's section, or the library", () => {
    mount("civitai");
    expect(screen.getByRole("button", { name: "Civitai" }).getAttribute("aria-current")).toBe("page");
  });

  it("keeps the section it shows in the page's address, in place", () => {
    window.history.replaceState(null, "", "/");
    const entries = window.history.length;
    mount("settings");
    expect(window.location.hash).toBe("#settings");
    fireEvent.click(screen.getByRole("button", { name: "Library" }));
    expect(window.location.hash).toBe("#library");
    expect(window.history.length).toBe(entries);
  });

  it("hides the header after 3000 ms idle and shows it when the pointer enters the hot zone", () => {
    mount();
    expect(screen.getByRole("button", { name: "Library" }).getAttribute("aria-current")).toBe("page");
    wait(2999);
    expect(isShown()).toBe(true);
    wait(1);
    expect(isShown()).toBe(false);
    pointerAt(30);
    expect(isShown()).toBe(true);
  });

  it("never hides while the pointer rests in the hot zone; hides 3000 ms after it leaves", () => {
    mount();
    pointerAt(10);
    wait(10000);
    expect(isShown()).toBe(true);
    pointerAt(200);
    wait(2999);
    expect(isShown()).toBe(true);
    wait(1);
    expect(isShown()).toBe(false);
  });

  it("never hides in settings; going back to the library arms the timer", () => {
    mount("settings");
    wait(10000);
    expect(isShown()).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Library" }));
    wait(2999);
    expect(isShown()).toBe(true);
    wait(1);
    expect(isShown()).toBe(false);
  });

  it("puts the page's toolbar into the capsule and removes it when the page ends", () => {
    mount();
    const toolbar = screen.getByRole("toolbar", { name: "Library actions" });
    expect(header().contains(toolbar)).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    expect(screen.queryByRole("toolbar")).toBeNull();
  });

  it("keeps the header while a panel is open below it, then 3000 ms more", () => {
    mount();
    fireEvent.click(screen.getByRole("button", { name: "Filters" }));
    expect(screen.getByText("panel")).toBeTruthy();
    wait(9000);
    expect(isShown()).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Filters" }));
    wait(2999);
    expect(isShown()).toBe(true);
    wait(1);
    expect(isShown()).toBe(false);
  });

  it("keeps the header shown while the page has nothing under it, also against scrolling; hides 3000 ms after content comes", () => {
    mount();
    wait(3000);
    expect(isShown()).toBe(false);
    // An empty page brings a hidden header back and keeps it.
    fireEvent.click(screen.getByRole("button", { name: "Empty", hidden: true }));
    expect(isShown()).toBe(true);
    act(() => pageToolbar!.setHidden(true));
    wait(10000);
    expect(isShown()).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Empty" }));
    wait(2999);
    expect(isShown()).toBe(true);
    wait(1);
    expect(isShown()).toBe(false);
  });

  it("keeps the header while a header control shows keyboard focus", () => {
    mount();
    const button = screen.getByRole("button", { name: "Civitai" });
    vi.spyOn(button, "matches").mockImplementation((s) => s === ":focus-visible");
    button.focus();
    wait(9000);
    expect(isShown()).toBe(true);
  });

  it("pages hide and cover the header; covering wins over shown", () => {
    mount();
    act(() => pageToolbar!.setHidden(true));
    expect(isShown()).toBe(false);
    act(() => pageToolbar!.setHidden(false));
    expect(isShown()).toBe(true);
    act(() => pageToolbar!.setCovered(true));
    expect(isShown()).toBe(false);
    pointerAt(5);
    expect(isShown()).toBe(false);
    act(() => pageToolbar!.setCovered(false));
    expect(isShown()).toBe(true);
  });

  it("main-navigate switches the section and shows the header, also while a preview covers it", async () => {
    mount();
    await act(async () => {}); // the subscription is confirmed asynchronously
    act(() => pageToolbar!.setCovered(true));
    wait(5000);
    act(() => host.emit("main-navigate", "settings"));
    expect(screen.getByRole("button", { name: "Settings" }).getAttribute("aria-current")).toBe("page");
    expect(isShown()).toBe(true);
  });
});
