import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerFolderDialog, openWindow, useHarness } from "./harness.mjs";
import { writeBitmaps } from "./mediaFixtures.mjs";
import { goToSection } from "./sections.mjs";

const shown = (page) => page.evaluate(() => !document.querySelector("header").classList.contains("is-hidden"));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("main shell on the real native side", () => {
  const env = useHarness({ before, after });

  it("the header stays over an empty library; over a grid it stays while the pointer rests at the top and hides 3 s after it leaves", async () => {
    const page = await openWindow(env, "main", { locale: "en-US" });
    await page.waitForSelector("nav");
    // Nothing under the header to cover: it stays, the only visible way to the other sections.
    await page.getByRole("heading", { name: "No media yet" }).waitFor();
    await page.mouse.move(640, 400);
    await sleep(4000);
    assert.equal(await shown(page), true);
    const photos = join(env.harness.dataDir, "shell-photos");
    writeBitmaps(photos, 3);
    await answerFolderDialog(env.harness, photos);
    await page.evaluate(() => window.__QUORVANE_HOST__.invoke("library_add_folder", {}));
    await page.getByRole("list", { name: "Local library" }).getByRole("listitem").first().waitFor({ timeout: 60000 });
    await page.mouse.move(640, 20);
    await sleep(4000);
    assert.equal(await shown(page), true);
    await page.mouse.move(640, 400);
    const left = Date.now();
    await page.waitForSelector("header.is-hidden", { timeout: 10000 });
    assert.ok(Date.now() - left >= 2900, `hid after ${Date.now() - left} ms`);
    assert.equal(await page.getAttribute("header", "inert"), "");
    await page.mouse.move(640, 30);
    await page.waitForSelector("header:not(.is-hidden)");
    await page.context().close();
  });

  it("the header never hides in settings", async () => {
    const page = await openWindow(env, "main", { locale: "en-US" });
    // Over the grid the earlier case left, the header hides 3 s after the page starts: a click
    // meant for it while it fades would reach the tile under it.
    await goToSection(page, "Settings");
    await page.mouse.move(640, 400);
    await sleep(4500);
    assert.equal(await shown(page), true);
    assert.equal(await page.getByRole("button", { name: "Settings", exact: true }).getAttribute("aria-current"), "page");
    await page.context().close();
  });

  it("settings-changed switches language and theme live in every window", async () => {
    const main = await openWindow(env, "main", { locale: "en-US", colorScheme: "light" });
    const carousel = await openWindow(env, "carousel", { locale: "en-US", colorScheme: "light" });
    await main.waitForSelector('html[lang="en"][data-theme="light"] nav');
    await carousel.waitForSelector('html[lang="en"][data-theme="light"] [data-view="carousel"]', { state: "attached" });
    const answer = await main.evaluate(() =>
      window.__QUORVANE_HOST__.invoke("settings_update", { patch: { theme: "dark", language: "ja" } }),
    );
    assert.equal(answer.theme, "dark");
    assert.equal(answer.language, "ja");
    await main.waitForSelector('html[lang="ja"][data-theme="dark"]', { state: "attached" });
    await main.getByRole("navigation", { name: "セクション" }).waitFor();
    await carousel.waitForSelector('html[lang="ja"][data-theme="dark"]', { state: "attached" });
    // Stored in the catalogue database: a reloaded page boots with the new settings.
    await carousel.reload();
    await carousel.waitForSelector('html[lang="ja"][data-theme="dark"] [data-view="carousel"]', { state: "attached" });
    await main.context().close();
    await carousel.context().close();
  });

  it("a folder chosen in the dialog is added and scanned by the job registry", async () => {
    const page = await openWindow(env, "main", { locale: "en-US" });
    await page.waitForSelector("nav");
    const folder = join(env.harness.dataDir, "pictures");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "note.txt"), "not media");
    const invoke = (command, args = {}) =>
      page.evaluate(([c, a]) => window.__QUORVANE_HOST__.invoke(c, a), [command, args]);
    await answerFolderDialog(env.harness, null);
    assert.equal(await invoke("library_add_folder"), null);
    await answerFolderDialog(env.harness, folder);
    const added = await invoke("library_add_folder");
    assert.equal(added.path, folder);
    // The registry exists on this native side: rescans and job commands answer.
    assert.equal(await invoke("library_rescan"), null);
    const status = await invoke("jobs_snapshot");
    assert.ok("running" in status && "last" in status);
    assert.equal(await invoke("jobs_cancel"), null);
    await page.context().close();
  });
});
