import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import type { JobsStatus, Settings } from "../bridge/types";
import { LocaleScope } from "../i18n/LocaleScope";
import { defaultSettings, installFakeHost, type FakeHost } from "../testing/fakeHost";
import { SettingsPage } from "./SettingsPage";

const idleJobs: JobsStatus = { running: null, last: null };

function Harness({ initial }: { initial: Settings }) {
  const [settings, setSettings] = useState(initial);
  return (
    <LocaleScope locale={settings.language === "system" ? "en" : settings.language}>
      <SettingsPage
        settings={settings}
        version="1.0.0"
        dataDir="/data/quorvane"
        updateSettings={async (request) => {
          const patch = typeof request === "function" ? request(settings) : request;
          const next = { ...settings, ...patch };
          setSettings(next);
          return next;
        }}
      />
    </LocaleScope>
  );
}

describe("SettingsPage", () => {
  let host: FakeHost;
  const answer = (command: string, value: unknown) => host.answers.set(command, () => value);
  beforeEach(() => {
    host = installFakeHost();
    answer("jobs_snapshot", idleJobs);
    answer("library_folders", [{ id: 1, path: "/pictures", mediaCount: 12345 }]);
    answer("civitai_favorites_dir", "/favs");
    answer("startup_state", { launchAtLogin: false });
  });
  const mount = (settings: Settings = { ...defaultSettings, language: "en" }) => render(<Harness initial={settings} />);
  const flush = () => act(async () => {});
  const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

  it("disables the start buttons while a job runs and shows the scan in the library footer", async () => {
    mount();
    await flush();
    expect(screen.getByText("12,345 items total")).toBeTruthy();
    expect([button("Rescan").disabled, button("Start Fixing").disabled, button("Start Scan").disabled]).toEqual([false, false, false]);
    act(() => host.emit("jobs-changed", { running: { kind: "scan", processed: 30, total: 120, current: null }, last: null }));
    expect([button("Start Fixing").disabled, button("Start Scan").disabled]).toEqual([true, true]);
    expect(screen.queryByRole("button", { name: "Rescan" })).toBeNull();
    expect(screen.getByText("Scanning 25%")).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "Scan progress" }).getAttribute("aria-valuenow")).toBe("25");
  });

  it("scrolls in an overlay scroll area and shows a failure's message in a band below it, over no row", async () => {
    host.answers.set("app_open_data_dir", () => {
      throw { code: "io", message: "The folder is gone" };
    });
    const view = mount();
    await flush();
    const scroller = view.container.querySelector(".scroll-frame-scroller")!;
    expect(scroller.contains(screen.getByRole("heading", { name: "Settings" }))).toBe(true);
    expect(view.container.querySelector(".overlay-scrollbar")).not.toBeNull();
    fireEvent.click(screen.getAllByRole("button", { name: /Show in/ }).at(-1)!);
    const toast = await screen.findByRole("status");
    expect(toast.textContent).toBe("The folder is gone");
    expect(scroller.contains(toast)).toBe(false);
    expect(toast.parentElement!.className).toBe("settings-toast-band");
  });

  it("checks for an update, installs it and follows the download", async () => {
    answer("update_check", { version: "1.2.0", currentVersion: "1.0.0", notes: null });
    host.answers.set("update_install", () => new Promise(() => {}));
    mount();
    await flush();
    fireEvent.click(button("Check for Updates"));
    await flush();
    expect(screen.getByText("Version 1.2.0 is available")).toBeTruthy();
    fireEvent.click(button("Install and Restart"));
    expect(button("Installing…").disabled).toBe(true);
    act(() => host.emit("update-progress", { downloaded: 42, total: 100 }));
    expect(screen.getByText("Downloading 42%")).toBeTruthy();
  });

  it("shows a failed update check in the status line, not the toast", async () => {
    host.answers.set("update_check", () => {
      throw { code: "network", message: "The release feed could not be reached" };
    });
    mount();
    await flush();
    fireEvent.click(button("Check for Updates"));
    await flush();
    expect(screen.getByRole("alert").textContent).toBe("The release feed could not be reached");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("keeps both start-up switches disabled when launch at login is unknown", async () => {
    host.answers.set("startup_state", () => {
      throw { code: "platform", message: "no autostart folder" };
    });
    mount();
    await flush();
    const switches = screen.getAllByRole("switch") as HTMLButtonElement[];
    const launch = switches.find((s) => s.getAttribute("aria-label") === "Open Quorvane at Login")!;
    const desktop = switches.find((s) => s.getAttribute("aria-label") === "Turn On Desktop Background at Startup")!;
    expect([launch.disabled, desktop.disabled]).toEqual([true, true]);
    expect(screen.getByRole("status").textContent).toBe("no autostart folder");
  });

  it("re-renders every card when the language changes", async () => {
    mount();
    await flush();
    fireEvent.click(screen.getByRole("radio", { name: "日本語" }));
    await flush();
    const titles = screen.getAllByRole("heading").map((h) => h.textContent);
    expect(titles).not.toContain("Media Library");
    expect(titles).not.toContain("Maintenance");
    expect(titles).toContain("Civitai");
    expect(screen.getByRole("radio", { name: "简体中文" })).toBeTruthy();
    expect(document.documentElement.lang).toBe("ja");
  });
});
