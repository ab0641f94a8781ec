import { act, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BootPayload } from "../bridge/types";
import { defaultSettings, installFakeHost, stubMatchMedia, type FakeHost } from "../testing/fakeHost";
import { boot } from "./boot";

const dark = "(prefers-color-scheme: dark)";

function payload(overrides: Partial<BootPayload> = {}): BootPayload {
  return {
    window: "main",
    version: "1.0.0",
    settings: { ...defaultSettings },
    systemLocale: "en",
    section: null,
    dataDir: "/data",
    ...overrides,
  };
}

describe("boot", () => {
  let host: FakeHost;
  let media: ReturnType<typeof stubMatchMedia>;
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
    document.documentElement.removeAttribute("data-theme");
    window.history.replaceState(null, "", "/");
    host = installFakeHost();
    media = stubMatchMedia();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    document.body.innerHTML = "";
  });

  const languages = (list: string[]) => vi.spyOn(navigator, "languages", "get").mockReturnValue(list);

  it("shows the start-up failure in the browser's language", async () => {
    languages(["fr", "ja"]);
    host.answers.set("app_boot", () => {
      throw "Command app_boot not allowed by ACL";
    });
    await boot();
    expect(document.getElementById("root")!.textContent).toBe("Quorvane を起動できませんでした：Command app_boot not allowed by ACL");
    expect(document.documentElement.lang).toBe("ja");
  });

  it("shows the native message of a failing app_boot", async () => {
    languages(["en-US"]);
    host.answers.set("app_boot", () => {
      throw { code: "internal", message: "Unknown window: x" };
    });
    await boot();
    expect(document.getElementById("root")!.textContent).toBe("Quorvane couldn't start: Unknown window: x");
  });

  it("shows the start-up failure when the view throws while React renders it", async () => {
    languages(["en-US"]);
    vi.resetModules();
    vi.doMock("../shell/MainShell", () => ({
      MainShell() {
        throw new Error("the view broke");
      },
    }));
    const { boot: bootWithBrokenView } = await import("./boot");
    host.answers.set("app_boot", () => payload());
    // Outside act, as in the program: act would hand the render's error to the test instead.
    const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      await bootWithBrokenView();
      await waitFor(() => expect(document.getElementById("root")!.textContent).toBe("Quorvane couldn't start: the view broke"));
    } finally {
      actEnvironment.IS_REACT_ACT_ENVIRONMENT = true;
      vi.doUnmock("../shell/MainShell");
    }
  });

  it("does nothing without a root element", async () => {
    document.body.innerHTML = "";
    await boot();
    expect(host.calls).toEqual([]);
  });

  const routes: { window: string; selector: string }[] = [
    { window: "main", selector: 'nav[aria-label="Sections"]' },
    { window: "carousel", selector: '[data-view="carousel"][data-mode="window"]' },
    { window: "desktop", selector: '[data-view="carousel"][data-mode="desktop"]' },
  ];
  for (const r of routes) {
    it(`the ${r.window} window shows its view`, async () => {
      host.answers.set("app_boot", () => payload({ window: r.window as BootPayload["window"] }));
      await act(() => boot());
      expect(document.querySelector(r.selector)).not.toBeNull();
    });
  }

  // The address keeps the section a page loaded again (after its web process ended) opens on.
  it.each([
    { address: "", section: null, opens: "Library" },
    { address: "#settings", section: null, opens: "Settings" },
    { address: "#civitai", section: "settings" as const, opens: "Settings" },
    { address: "#elsewhere", section: null, opens: "Library" },
  ])("the main window with address '$address' and payload section $section opens on $opens", async ({ address, section, opens }) => {
    window.history.replaceState(null, "", `/${address}`);
    host.answers.set("app_boot", () => payload({ section }));
    await act(() => boot());
    expect(screen.getByRole("button", { name: opens }).getAttribute("aria-current")).toBe("page");
    expect(window.location.hash).toBe(`#${opens.toLowerCase()}`);
  });

  it("an unknown window kind shows nothing", async () => {
    host.answers.set("app_boot", () => payload({ window: "other" as never }));
    await act(() => boot());
    expect(document.getElementById("root")!.textContent).toBe("");
  });

  it("language system follows the native system language, not the browser's", async () => {
    languages(["ja"]);
    host.answers.set("app_boot", () => payload({ systemLocale: "zh-CN" }));
    await act(() => boot());
    expect(document.documentElement.lang).toBe("zh-CN");
    expect(screen.getByRole("navigation", { name: "板块" })).toBeTruthy();
  });

  it("theme system follows the system's dark mode live", async () => {
    host.answers.set("app_boot", () => payload());
    await act(() => boot());
    expect(document.documentElement.dataset.theme).toBe("light");
    act(() => media.set(dark, true));
    expect(document.documentElement.dataset.theme).toBe("dark");
  });

  it.each([
    { window: "main" as const, reread: "settings_update", args: { patch: {} } },
    { window: "carousel" as const, reread: "app_boot", args: {} },
  ])("the $window window reads the settings again once subscribed, so a change sent meanwhile is not lost", async ({ window, reread, args }) => {
    const confirm = host.holdSubscriptions();
    const changed = { ...defaultSettings, theme: "dark" as const };
    host.answers.set("app_boot", () => payload({ window }));
    host.answers.set("settings_update", () => changed);
    await act(() => boot());
    // Sent before the subscription stands: nobody hears it.
    act(() => host.emit("settings-changed", changed));
    expect(document.documentElement.dataset.theme).toBe("light");
    host.answers.set("app_boot", () => payload({ window, settings: changed }));
    await act(async () => confirm());
    expect(document.documentElement.dataset.theme).toBe("dark");
    expect(host.calls.filter((c) => c.command === reread).at(-1)!.args).toEqual(args);
    expect(host.calls.filter((c) => c.command === "app_boot")).toHaveLength(window === "main" ? 1 : 2);
  });

  it("the answer of that read is dropped when a newer change was heard while it was on its way", async () => {
    const confirm = host.holdSubscriptions();
    host.answers.set("app_boot", () => payload());
    let answerRead: (settings: typeof defaultSettings) => void = () => {};
    host.answers.set("settings_update", () => new Promise((resolve) => (answerRead = resolve)));
    await act(() => boot());
    await act(async () => confirm());
    act(() => host.emit("settings-changed", { ...defaultSettings, theme: "dark" }));
    expect(document.documentElement.dataset.theme).toBe("dark");
    await act(async () => answerRead(defaultSettings));
    expect(document.documentElement.dataset.theme).toBe("dark");
  });

  it("settings-changed switches theme and language live", async () => {
    host.answers.set("app_boot", () => payload());
    await act(() => boot());
    act(() => host.emit("settings-changed", { ...defaultSettings, theme: "dark", language: "ja" }));
    expect(document.documentElement.dataset.theme).toBe("dark");
    expect(document.documentElement.lang).toBe("ja");
    expect(screen.getByRole("button", { name: "ライブラリ" })).toBeTruthy();
  });
});
