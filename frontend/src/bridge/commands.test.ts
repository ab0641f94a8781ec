import { describe, expect, it } from "vitest";
import { installFakeHost } from "../testing/fakeHost";
import * as commands from "./commands";

describe("command wrappers", () => {
  const cursor = { modifiedAt: 1700000000000, id: 9 };
  const cases: { call: () => Promise<unknown>; command: string; args: Record<string, unknown> }[] = [
    { call: commands.appBoot, command: "app_boot", args: {} },
    { call: () => commands.settingsUpdate({ theme: "dark" }), command: "settings_update", args: { patch: { theme: "dark" } } },
    {
      call: () => commands.settingsUpdate({ theme: undefined, tileGap: true } as never),
      command: "settings_update",
      args: { patch: { tileGap: true } },
    },
    { call: commands.libraryFolders, command: "library_folders", args: {} },
    { call: commands.libraryAddFolder, command: "library_add_folder", args: {} },
    { call: () => commands.libraryRemoveFolder(4), command: "library_remove_folder", args: { id: 4 } },
    { call: commands.libraryRescan, command: "library_rescan", args: {} },
    { call: () => commands.libraryPage({ limit: 200 }), command: "library_page", args: { query: { limit: 200 } } },
    {
      call: () => commands.libraryPage({ limit: 200, kind: undefined, cursor: undefined }),
      command: "library_page",
      args: { query: { limit: 200 } },
    },
    {
      call: () => commands.libraryPage({ limit: 50, kind: "video", cursor }),
      command: "library_page",
      args: { query: { limit: 50, kind: "video", cursor } },
    },
    { call: commands.libraryRandom, command: "library_random", args: { kind: "image", limit: 600 } },
    { call: commands.jobsSnapshot, command: "jobs_snapshot", args: {} },
    { call: commands.jobsCancel, command: "jobs_cancel", args: {} },
    { call: commands.jobsDismiss, command: "jobs_dismiss", args: {} },
    { call: commands.maintenanceRepairExtensions, command: "maintenance_repair_extensions", args: {} },
    { call: commands.maintenanceFindDuplicates, command: "maintenance_find_duplicates", args: {} },
    { call: commands.maintenanceMoveDuplicates, command: "maintenance_move_duplicates", args: {} },
    { call: () => commands.mediaReveal(7), command: "media_reveal", args: { id: 7 } },
    { call: () => commands.mediaOpen(7), command: "media_open", args: { id: 7 } },
    { call: () => commands.mediaCopyPath(7), command: "media_copy_path", args: { id: 7 } },
    {
      call: () => commands.civitaiImages({ period: "week", sort: "newest", browsingLevel: 3 }),
      command: "civitai_images",
      args: { query: { period: "week", sort: "newest", browsingLevel: 3 } },
    },
    {
      call: () => commands.civitaiImages({ period: "week", sort: "newest", browsingLevel: 3, cursor: "abc" }),
      command: "civitai_images",
      args: { query: { period: "week", sort: "newest", browsingLevel: 3, cursor: "abc" } },
    },
    {
      call: () => commands.civitaiSetFavorite(12, "https://img.example/a.jpg", true),
      command: "civitai_set_favorite",
      args: { id: 12, url: "https://img.example/a.jpg", favorite: true },
    },
    { call: commands.civitaiFavoritesDir, command: "civitai_favorites_dir", args: {} },
    { call: commands.civitaiChooseFavoritesDir, command: "civitai_choose_favorites_dir", args: {} },
    { call: commands.civitaiOpenFavoritesDir, command: "civitai_open_favorites_dir", args: {} },
    { call: commands.carouselOpen, command: "carousel_open", args: {} },
    { call: () => commands.windowSetFullscreen(true), command: "window_set_fullscreen", args: { fullscreen: true } },
    { call: commands.startupState, command: "startup_state", args: {} },
    {
      call: () => commands.startupSetLaunchAtLogin(false),
      command: "startup_set_launch_at_login",
      args: { enabled: false },
    },
    { call: commands.updateCheck, command: "update_check", args: {} },
    { call: commands.updateInstall, command: "update_install", args: {} },
    { call: commands.appOpenDataDir, command: "app_open_data_dir", args: {} },
  ];

  for (const c of cases) {
    it(`${c.command} sends ${JSON.stringify(c.args)}`, async () => {
      const host = installFakeHost();
      host.answers.set(c.command, () => null);
      await c.call();
      expect(host.calls).toEqual([{ command: c.command, args: c.args }]);
    });
  }

  it("covers all 29 commands", () => {
    expect(new Set(cases.map((c) => c.command)).size).toBe(29);
  });

  it("never sends null for a left-out key", async () => {
    const host = installFakeHost();
    host.answers.set("library_page", () => null);
    await commands.libraryPage({ limit: 10, cursor: null as never });
    expect(JSON.stringify(host.calls[0]?.args)).toBe('{"query":{"limit":10}}');
  });
});
