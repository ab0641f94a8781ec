// The settings page on the real native side: launch at login writes and removes the autostart
// entry, a running job disables the start buttons, a language change re-renders every card, and
// pictures of the page in both themes and all three languages for a person to look at (written to
// <build>/frontend/screenshots; the test only checks that each one was taken).
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { answerFolderDialog, buildDir, holdEventsAfterScanStart, openWindow, useHarness } from "./harness.mjs";
import { writeBitmaps, writeBmp } from "./mediaFixtures.mjs";
import { goToSection } from "./sections.mjs";

const setSettings = (page, patch) => page.evaluate((p) => window.__QUORVANE_HOST__.invoke("settings_update", { patch: p }), patch);
const headings = (page) => page.locator(".settings-card-title").allTextContents();
const invoke = (page, command, args = {}) => page.evaluate(([c, a]) => window.__QUORVANE_HOST__.invoke(c, a), [command, args]);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Records every toast the page shows from now on (a toast clears itself after a moment). */
const recordToasts = (page) =>
  page.evaluate(() => {
    window.__toasts__ = [];
    new MutationObserver(() => {
      for (const toast of document.querySelectorAll(".toast")) {
        if (!window.__toasts__.includes(toast.textContent)) window.__toasts__.push(toast.textContent);
      }
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
const toastsSeen = (page) => page.evaluate(() => window.__toasts__);

async function jobsIdle(page) {
  for (let i = 0; i < 600; i++) {
    if ((await invoke(page, "jobs_snapshot")).running === null) return;
    await sleep(100);
  }
  throw new Error("the job did not finish");
}

async function openSettings(env) {
  const page = await openWindow(env, "main", { locale: "en-US" });
  await page.waitForSelector("nav");
  await goToSection(page, /^(Settings|设置|設定)$/);
  await page.waitForSelector(".settings-card-title");
  return page;
}

describe("settings page on the real native side", () => {
  const env = useHarness({ before, after });
  const media = mkdtempSync(join(tmpdir(), "quorvane-e2e-settings-"));
  after(() => rmSync(media, { recursive: true, force: true }));

  it("the launch-at-login switch writes and removes the autostart entry, with no error", async () => {
    // The harness points the program's configuration folder into its data folder.
    const entry = join(env.harness.dataDir, "config/autostart/com.quorvane.desktop");
    const page = await openWindow(env, "main", { locale: "en-US" });
    await page.waitForSelector("nav");
    await recordToasts(page);
    await setSettings(page, { language: "en" });
    await goToSection(page, "Settings");
    const launch = page.getByRole("switch", { name: "Open Quorvane at Login" });
    const desktop = page.getByRole("switch", { name: "Turn On Desktop Background at Startup" });
    await page.waitForSelector('[role="switch"][aria-label="Open Quorvane at Login"]:not([disabled])');
    assert.equal(await launch.getAttribute("aria-checked"), "false");
    assert.equal(await desktop.isDisabled(), true);
    assert.equal(existsSync(entry), false);

    await launch.click();
    await page.waitForSelector('[role="switch"][aria-label="Open Quorvane at Login"][aria-checked="true"]');
    assert.match(readFileSync(entry, "utf8"), /^Exec=.* --autostart$/m);
    assert.equal(await desktop.isDisabled(), false);

    await launch.click();
    await page.waitForSelector('[role="switch"][aria-label="Open Quorvane at Login"][aria-checked="false"]');
    assert.equal(existsSync(entry), false);
    assert.equal(await desktop.isDisabled(), true);
    assert.deepEqual(await toastsSeen(page), []);
    await page.context().close();
  });

  it("a running job disables the start buttons until it ends", async () => {
    const photos = join(media, "photos");
    writeBitmaps(photos, 4000);
    // One picture whose name says JPEG while its bytes are a bitmap, for the repair to find.
    writeBmp(join(photos, "mislabelled.jpg"), 24, 16, [200, 40, 40]);
    const page = await openSettings(env);
    await setSettings(page, { language: "en" });
    await page.waitForSelector('html[lang="en"]');
    const button = (name) => page.getByRole("button", { name, exact: true });
    const starts = async () => Promise.all(["Start Fixing", "Start Scan"].map((name) => button(name).isDisabled()));
    assert.deepEqual(await starts(), [false, false]);
    assert.equal(await button("Rescan").isDisabled(), true); // no folder yet

    // Adding a folder starts its scan: the footer shows it, and the other jobs cannot start. The
    // scan can end within a second, so every rendering is judged as it happens.
    await page.evaluate(() => {
      const states = (window.__scanRenders__ = []);
      const disabled = (name) => [...document.querySelectorAll("button")].find((b) => b.textContent === name)?.disabled;
      new MutationObserver(() => {
        if (!/^Scanning [\d,]+%?$/.test(document.querySelector(".library-footer-text")?.textContent ?? "")) return;
        states.push([disabled("Start Fixing"), disabled("Start Scan")]);
      }).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    });
    await answerFolderDialog(env.harness, photos);
    // A quick scan's end could reach the page together with its start and be drawn as one: the
    // events after the start wait until the footer has shown the scan.
    const releaseEvents = await holdEventsAfterScanStart(page);
    await button("Add Folder").click();
    // The scan starts after the folder is added, a moment after the click: wait until the footer
    // has shown it before asking whether jobs are idle, or the question can come first.
    await page.waitForFunction(() => window.__scanRenders__.length > 0, null, { timeout: 60_000 });
    await releaseEvents();
    await jobsIdle(page);
    const renders = await page.evaluate(() => window.__scanRenders__);
    assert.ok(renders.length > 0, "the scan was never shown");
    assert.deepEqual(new Set(renders.map(String)), new Set(["true,true"]));
    await page.getByText("4,001 items total").waitFor();
    assert.deepEqual(await starts(), [false, false]);
    assert.equal(await button("Rescan").isDisabled(), false);

    // The duplicate search from its own button ends with its result and both buttons back.
    await button("Start Scan").click();
    await page.getByText(/^Found \d+ groups of duplicates/).waitFor();
    assert.deepEqual(await starts(), [false, false]);
    assert.equal(await button("Move to Folder…").isVisible(), true);

    // The repair from its own button renames the one mislabelled file and says so.
    await button("Start Fixing").click();
    await page.getByText("Fixed 1 file. Everything else looks fine").waitFor();
    assert.deepEqual([existsSync(join(photos, "mislabelled.jpg")), existsSync(join(photos, "mislabelled.bmp"))], [false, true]);
    assert.deepEqual(await starts(), [false, false]);
    await page.context().close();
  });

  it("a language change re-renders every card", async () => {
    const page = await openSettings(env);
    await setSettings(page, { language: "en" });
    await page.waitForSelector('html[lang="en"]');
    assert.deepEqual(await headings(page), ["Media Library", "Maintenance", "Appearance", "Civitai", "Startup", "About"]);
    await page.getByRole("radio", { name: "日本語" }).click();
    await page.waitForSelector('html[lang="ja"]');
    assert.deepEqual(await headings(page), ["素材ライブラリ", "メンテナンス", "外観", "Civitai", "起動", "このアプリについて"]);
    assert.equal(await page.locator("h1").textContent(), "設定");
    // The language names stay in their own scripts in every language.
    for (const name of ["简体中文", "English", "日本語"]) assert.equal(await page.getByRole("radio", { name }).count(), 1);
    await page.context().close();
  });

  const folder = join(buildDir, "frontend/screenshots");
  mkdirSync(folder, { recursive: true });
  for (const theme of ["dark", "light"]) {
    for (const language of ["en", "zh-CN", "ja"]) {
      it(`screenshot: ${theme}, ${language}`, async () => {
        const page = await openSettings(env);
        await setSettings(page, { theme, language });
        await page.waitForSelector(`html[lang="${language}"][data-theme="${theme}"] .settings-card-title`);
        // The page scrolls inside its own column: a window tall enough for all of it shows every card.
        const height = await page.locator(".settings-page").evaluate((element) => element.scrollHeight);
        await page.setViewportSize({ width: 1280, height: Math.max(800, height) });
        // The pointer rests away from the controls, so no hover colour shows.
        await page.mouse.move(1270, 790);
        await page.waitForTimeout(300);
        const file = join(folder, `settings-${theme}-${language}.png`);
        await page.screenshot({ path: file });
        assert.ok(statSync(file).size > 0);
        await page.context().close();
      });
    }
  }
});
