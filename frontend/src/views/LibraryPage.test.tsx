import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { MediaItem } from "../bridge/types";
import { LocaleScope } from "../i18n/LocaleScope";
import type { ToolbarHost } from "../shell/ToolbarSlot";
import { defaultSettings, installFakeHost, stubMatchMedia, type FakeHost } from "../testing/fakeHost";
import { fixClientSizes } from "../testing/observers";
import { LibraryPage } from "./LibraryPage";

const item = (id: number, extra: Partial<MediaItem> = {}): MediaItem => ({
  id,
  path: `/pics/item ${id}.jpg`,
  kind: "image",
  width: 400,
  height: 300,
  durationMs: null,
  size: 10,
  modifiedAt: 1700000000000 - id,
  ...extra,
});

// jsdom lays nothing out: the grid's scroller reports a 1000 × 800 view.
let restoreSizes: () => void;
beforeAll(() => {
  restoreSizes = fixClientSizes({ "vgrid-scroller": { width: 1000, height: 800 } });
});
afterAll(() => restoreSizes());

let host: FakeHost;
let covered: boolean[];
beforeEach(() => {
  host = installFakeHost();
  stubMatchMedia();
  covered = [];
  host.answers.set("library_folders", () => [{ id: 1, path: "/pics", mediaCount: 3 }]);
  host.answers.set("jobs_snapshot", () => ({ running: null, last: null }));
  host.answers.set("library_page", () => ({ items: [], nextCursor: null, total: 0 }));
});

function show() {
  const toolbarHost = document.createElement("div");
  document.body.appendChild(toolbarHost);
  const toolbar: ToolbarHost = { host: toolbarHost, belowHost: null, setHidden: () => {}, setCovered: (value) => covered.push(value), setPinned: () => {} };
  return render(
    <LocaleScope locale="en">
      <LibraryPage settings={{ ...defaultSettings }} toolbar={toolbar} onOpenSettings={() => {}} />
    </LocaleScope>,
  );
}

describe("LibraryPage", () => {
  it("without folders shows the first-start page with Add Folder and Open Settings", async () => {
    host.answers.set("library_folders", () => []);
    show();
    await screen.findByRole("heading", { name: "No media yet" });
    expect(screen.getByRole("button", { name: "Add Folder" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Open Settings" })).toBeTruthy();
    expect(screen.queryByRole("toolbar")).toBeNull();
  });

  it("shows the scanning page while the first scan has saved nothing, and cancels it", async () => {
    host.answers.set("jobs_snapshot", () => ({ running: { kind: "scan", processed: 40, total: 160, current: "/pics/a.jpg" }, last: null }));
    host.answers.set("jobs_cancel", () => null);
    show();
    await screen.findByRole("heading", { name: "Building your library" });
    expect(screen.getByRole("progressbar", { name: "Scan progress" }).getAttribute("aria-valuenow")).toBe("25");
    expect(screen.getByText("40 / 160")).toBeTruthy();
    // The count is hidden while a scan runs; its status is shown instead.
    expect(screen.getByText("Scanning 40 / 160")).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button", { name: "Cancel scan" })[0]!);
    await waitFor(() => expect(host.calls.some((c) => c.command === "jobs_cancel")).toBe(true));
  });

  it("reads the catalogue again once subscribed, so a scan that ended on the way still shows", async () => {
    const confirm = host.holdSubscriptions();
    show();
    await screen.findByRole("heading", { name: "No media found" });
    host.answers.set("library_page", () => ({ items: [item(1)], nextCursor: null, total: 1 }));
    act(() => host.emit("library-changed"));
    await act(async () => confirm());
    await screen.findByRole("button", { name: "item 1.jpg" });
  });

  it("shows a failed first page full size with Retry, which loads again", async () => {
    let fail = true;
    host.answers.set("library_page", () => {
      if (fail) throw { code: "database", message: "the catalogue is locked" };
      return { items: [item(1)], nextCursor: null, total: 1 };
    });
    show();
    await screen.findByRole("heading", { name: "Couldn't load" });
    expect(screen.getByText("the catalogue is locked")).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByRole("button", { name: "item 1.jpg" });
  });

  it("keeps the first page's total as the count while further pages load", async () => {
    host.answers.set("library_page", (args) => {
      const query = args.query as { cursor?: unknown };
      return query.cursor === undefined
        ? { items: [item(1), item(2)], nextCursor: { modifiedAt: 1, id: 2 }, total: 12345 }
        : { items: [item(3)], nextCursor: null, total: 1 };
    });
    show();
    await screen.findByText("12,345 items");
    await screen.findByRole("button", { name: "item 3.jpg" });
    expect(screen.getByText("12,345 items")).toBeTruthy();
  });

  it("gives video tiles a duration badge, or Video without one", async () => {
    host.answers.set("library_page", () => ({
      items: [item(1, { kind: "video", durationMs: 3725000, path: "/v/long.webm" }), item(2, { kind: "video", durationMs: null, path: "/v/unknown.webm" })],
      nextCursor: null,
      total: 2,
    }));
    show();
    await screen.findByText("1:02:05");
    expect(screen.getByRole("button", { name: "unknown.webm" }).textContent).toContain("Video");
  });

  it("covers the header while the preview is open and closes it on Escape", async () => {
    host.answers.set("library_page", () => ({ items: [item(1), item(2)], nextCursor: null, total: 2 }));
    show();
    fireEvent.click(await screen.findByRole("button", { name: "item 2.jpg" }));
    await screen.findByRole("dialog", { name: "Preview of item 2.jpg" });
    expect(covered.at(-1)).toBe(true);
    act(() => void fireEvent.keyDown(window, { key: "ArrowLeft" }));
    await screen.findByRole("dialog", { name: "Preview of item 1.jpg" });
    act(() => void fireEvent.keyDown(window, { key: "Escape" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(covered.at(-1)).toBe(false);
  });
});
