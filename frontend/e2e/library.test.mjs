import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { answerFolderDialog, buildDir, clickToolbar, holdEventsAfterScanStart, openWindow, useHarness } from "./harness.mjs";
import { makeJpeg, makeVideo, writeBitmaps, writePng, writeStickerPng } from "./mediaFixtures.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Pictures for a person to look at, next to the shell's.
const shots = join(buildDir, "frontend/screenshots");
const screenshot = (page, name) => {
  mkdirSync(shots, { recursive: true });
  return page.screenshot({ path: join(shots, `${name}.png`) });
};
const photoCount = 6000;
const clipCount = 14;
const invoke = (page, command, args = {}) => page.evaluate(([c, a]) => window.__QUORVANE_HOST__.invoke(c, a), [command, args]);

/**
 * Counts the page's "library_page" calls from now on: all of them, and those that ask for a next
 * page (with a cursor). A re-read of the first page (the page does one once its change
 * subscription stands, a moment after it opened) has no cursor.
 */
function countPageCalls(page) {
  const counter = { calls: 0, nextPages: 0 };
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (url.pathname !== "/__harness/call" || url.searchParams.get("command") !== "library_page") return;
    counter.calls++;
    if (JSON.parse(request.postData() ?? "{}").query?.cursor !== undefined) counter.nextPages++;
  });
  return counter;
}

async function scanFinished(page) {
  for (let i = 0; i < 600; i++) {
    const status = await invoke(page, "jobs_snapshot");
    if (status.running === null) return;
    await sleep(100);
  }
  throw new Error("the scan did not finish");
}

describe("library, preview and carousel on a real catalogue", () => {
  const env = useHarness({ before, after });
  const media = mkdtempSync(join(tmpdir(), "quorvane-e2e-media-"));
  const photos = join(media, "photos");
  // Made beside the folder and moved into it once the empty folder is watched.
  const stagedPhotos = join(media, "photos-staged");
  const clips = join(media, "clips");

  before(() => {
    mkdirSync(photos);
    writeBitmaps(stagedPhotos, photoCount);
    makeJpeg(join(stagedPhotos, "wide photo.jpg"), 640, 360);
    makeJpeg(join(stagedPhotos, "tall photo.jpg"), 360, 640);
    for (let i = 0; i < clipCount; i++) makeVideo(join(clips, `clip ${i}.webm`), i === 0 ? 3 : 1);
  });
  after(() => rmSync(media, { recursive: true, force: true }));

  it("carousel and desktop show their empty states on an empty library", async () => {
    const carousel = await openWindow(env, "carousel", { locale: "en-US" });
    await carousel.getByText("No images yet").waitFor();
    await carousel.getByText("Add a media folder in Settings in the main window first.").waitFor();
    assert.equal(await carousel.locator(".carousel-hint").count(), 0);
    const desktop = await openWindow(env, "desktop", { locale: "en-US" });
    await desktop.locator('[data-view="carousel"]').waitFor({ state: "attached" });
    await sleep(500);
    assert.equal((await desktop.locator('[data-view="carousel"]').innerText()).trim(), "");
    await carousel.context().close();
    await desktop.context().close();
  });

  it("first run: the empty library, then the scan, then the grid with the count", async () => {
    const page = await openWindow(env, "main", { locale: "en-US" });
    await page.getByRole("heading", { name: "No media yet" }).waitFor();
    // The folder is added while it is still empty, so that the page knows it before any scan has
    // saved a file. Otherwise the new folder list, a read of its own, may reach the page only after
    // the first saved rows or after the whole scan, and the page then rightly goes from the empty
    // library straight to the grid.
    await answerFolderDialog(env.harness, photos);
    await page.getByRole("button", { name: "Add Folder" }).click();
    await page.getByRole("heading", { name: "No media found" }).waitFor({ timeout: 60000 });
    rmSync(photos, { recursive: true });
    renameSync(stagedPhotos, photos);

    // The scanning page lasts until the first saved batch reaches the page, which a quick scan
    // can beat: React may even draw the scan's start and end as one. So the events after the
    // scan's start and the page's list reads wait until the scanning page has shown.
    let releasePage;
    const scanningShown = new Promise((resolve) => (releasePage = resolve));
    const call = (command) => (url) => url.pathname === "/__harness/call" && url.searchParams.get("command") === command;
    await page.route(call("library_page"), async (route) => {
      await scanningShown;
      await route.continue();
    });
    const releaseEvents = await holdEventsAfterScanStart(page);
    // Not awaited: its answer waits for the events sent before it, which are held.
    await page.evaluate(() => void window.__QUORVANE_HOST__.invoke("library_rescan", {}).catch(() => {}));
    await page.getByRole("heading", { name: "Building your library" }).waitFor({ timeout: 60000 });
    releasePage();
    await page.unroute(call("library_page"));
    await releaseEvents();
    await page.getByRole("list", { name: "Local library" }).getByRole("listitem").first().waitFor({ timeout: 60000 });
    await scanFinished(page);
    await page.getByText(`${(photoCount + 2).toLocaleString("en-US")} items`).waitFor({ timeout: 20000 });
    // The tiles load their files through the asset route, names with "#", "%", "?" and CJK included.
    await page.waitForFunction(() => document.querySelectorAll(".media-tile.is-ready").length >= 8);
    assert.equal(await page.locator(".media-tile.is-failed").count(), 0);
    await screenshot(page, "library-grid");
    await page.context().close();
  });

  it("the video filter of a library without videos says so, without an Open Settings button", async () => {
    const page = await openWindow(env, "main", { locale: "en-US" });
    await page.getByRole("listitem").first().waitFor();
    await clickToolbar(page, "Videos");
    await page.getByRole("heading", { name: "No videos" }).waitFor();
    await page.getByText("Try another type.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Open Settings" }).count(), 0);
    assert.equal(await page.getByRole("button", { name: "Videos" }).getAttribute("aria-pressed"), "true");
    await page.context().close();
  });

  it("a filter change shows the grid from the top again", async () => {
    const page = await openWindow(env, "main", { locale: "en-US" });
    await page.getByRole("listitem").first().waitFor();
    await page.evaluate(() => (document.querySelector(".vgrid-scroller").scrollTop = 4000));
    await page.waitForFunction(() => document.querySelector(".vgrid-scroller").scrollTop > 3000);
    await clickToolbar(page, "Images");
    await page.locator('button[aria-pressed="true"]', { hasText: "Images" }).waitFor();
    await page.getByRole("listitem").first().waitFor();
    await page.waitForFunction(() => document.querySelector(".vgrid-scroller").scrollTop === 0);
    await page.context().close();
  });

  it("preview keys: arrows browse, Escape closes the file menu before the preview", async () => {
    const page = await openWindow(env, "main", { locale: "en-US" });
    await page.locator(".media-tile").first().click();
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    const total = (photoCount + 2).toLocaleString("en-US");
    await page.locator(".preview-position").filter({ hasText: `1 / ${total}` }).waitFor();
    await page.keyboard.press("ArrowRight");
    await page.locator(".preview-position").filter({ hasText: `2 / ${total}` }).waitFor();
    await page.keyboard.press("ArrowLeft");
    await page.locator(".preview-position").filter({ hasText: `1 / ${total}` }).waitFor();
    await screenshot(page, "library-preview");
    await page.locator(".preview-media").click({ button: "right" });
    await page.getByRole("menu", { name: "File actions" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "detached" });
    assert.equal(await dialog.count(), 1);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.context().close();
  });

  it("browsing the preview to the 196th of 200 loaded items asks for the next page, the 195th does not", async () => {
    const page = await openWindow(env, "main", { locale: "en-US" });
    await page.locator(".media-tile").first().click();
    await page.getByRole("dialog").waitFor();
    const counter = countPageCalls(page);
    for (let i = 1; i < 195; i++) await page.keyboard.press("ArrowRight");
    await page.locator(".preview-position").filter({ hasText: /^195 \// }).waitFor();
    await sleep(500);
    assert.equal(counter.nextPages, 0);
    await page.keyboard.press("ArrowRight");
    await page.locator(".preview-position").filter({ hasText: /^196 \// }).waitFor();
    for (let i = 0; i < 300 && counter.nextPages === 0; i++) await sleep(100);
    await sleep(500);
    assert.equal(counter.nextPages, 1);
    await page.context().close();
  });

  it("a short first page keeps loading until the view is filled", async () => {
    const setup = await openWindow(env, "main", { locale: "en-US" });
    await invoke(setup, "settings_update", { patch: { minColumnWidth: 100 } });
    await setup.context().close();
    const page = await openWindow(env, "main", { locale: "en-US", viewport: { width: 1920, height: 1080 } });
    const counter = countPageCalls(page);
    await page.getByRole("listitem").first().waitFor();
    // Pages load without any scrolling until the content reaches 1.5 views below the view.
    const height = () => page.evaluate(() => document.querySelector(".vgrid-canvas").offsetHeight);
    for (let i = 0; i < 100 && (await height()) < 1080 * 2.5; i++) await sleep(100);
    assert.ok((await height()) >= 1080 * 2.5, `content height ${await height()}`);
    assert.ok(counter.calls >= 2, `only ${counter.calls} page loads`);
    await invoke(page, "settings_update", { patch: { minColumnWidth: 280 } });
    await page.context().close();
  });

  it("never more videos play than the limit, and a clip shows its duration", async () => {
    const page = await openWindow(env, "main", { locale: "en-US" });
    await page.getByRole("listitem").first().waitFor();
    await answerFolderDialog(env.harness, clips);
    await invoke(page, "library_add_folder");
    await scanFinished(page);
    await invoke(page, "settings_update", { patch: { minColumnWidth: 180 } });
    await clickToolbar(page, "Videos");
    await page.locator(".media-tile video").nth(clipCount - 1).waitFor({ state: "attached" });
    await page.getByText("0:03").waitFor();
    // Sampled in the page on every frame while the clips start, however long that takes here.
    await page.evaluate(() => {
      window.__mostPlaying__ = 0;
      const sample = () => {
        const playing = [...document.querySelectorAll(".media-tile video")].filter((v) => !v.paused).length;
        window.__mostPlaying__ = Math.max(window.__mostPlaying__, playing);
        requestAnimationFrame(sample);
      };
      sample();
    });
    const playing = () => [...document.querySelectorAll(".media-tile video")].filter((v) => !v.paused).length;
    await page.waitForFunction(() => [...document.querySelectorAll(".media-tile video")].filter((v) => !v.paused).length === 10, null, { timeout: 60_000 });
    await sleep(1000);
    const most = await page.evaluate(() => window.__mostPlaying__);
    assert.ok(most <= 10, `${most} videos played at once`);
    assert.equal(await page.evaluate(playing), 10);
    await screenshot(page, "library-videos");
    await page.locator(".media-tile").first().click();
    await page.getByRole("dialog").waitFor();
    await page.waitForFunction(() => [...document.querySelectorAll(".media-tile video")].every((v) => v.paused));
    await invoke(page, "settings_update", { patch: { minColumnWidth: 280 } });
    await page.context().close();
  });

  it("carousel: drifting images, F toggles full screen and Escape leaves it, not while the preview is open", async () => {
    const page = await openWindow(env, "carousel", { locale: "en-US" });
    await page.locator(".drift-tile").first().waitFor();
    await page.locator(".carousel-hint").waitFor();
    await screenshot(page, "carousel");
    const fullscreen = () => invoke(page, "framework:window.is_fullscreen");
    await page.keyboard.press("f");
    for (let i = 0; i < 300 && !(await fullscreen()); i++) await sleep(100);
    assert.equal(await fullscreen(), true);
    // The page learns full screen from the window's resize notice, a moment after the native state
    // changed; an Escape pressed before that is not yet for it, so the key is pressed again each second.
    for (let i = 0; i < 300 && (await fullscreen()); i++) {
      if (i % 10 === 0) await page.keyboard.press("Escape");
      await sleep(100);
    }
    assert.equal(await fullscreen(), false);
    await page.keyboard.press("Control+f");
    await sleep(300);
    assert.equal(await fullscreen(), false);
    const track = page.locator(".drift-track").first();
    const before = await track.evaluate((e) => e.style.transform);
    await track.evaluate((e, was) => new Promise((drifted) => {
      const look = () => (e.style.transform !== was ? drifted() : requestAnimationFrame(look));
      look();
    }), before);
    // Tiles never stand still; a click in the middle of the first column hits whichever is there.
    await page.mouse.click(150, 400);
    await page.getByRole("dialog").waitFor();
    await page.keyboard.press("f");
    await sleep(300);
    assert.equal(await fullscreen(), false);
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await page.context().close();
  });

  it("desktop background: no key, click or wheel has any effect and no hint is shown", async () => {
    const page = await openWindow(env, "desktop", { locale: "en-US" });
    await page.locator(".drift-tile").first().waitFor();
    assert.equal(await page.locator('[data-view="carousel"]').evaluate((e) => getComputedStyle(e).pointerEvents), "none");
    assert.equal(await page.locator("button").count(), 0);
    assert.equal(await page.locator(".carousel-hint").count(), 0);
    await page.mouse.click(640, 400);
    await page.mouse.wheel(0, 800);
    await page.keyboard.press("f");
    await sleep(300);
    assert.equal(await page.getByRole("dialog").count(), 0);
    assert.equal(await invoke(page, "framework:window.is_fullscreen"), false);
    await page.context().close();
  });
});

describe("the failed look of a picture, on the real asset server", () => {
  const env = useHarness({ before, after });
  const folder = mkdtempSync(join(tmpdir(), "quorvane-e2e-looks-"));

  before(() => {
    // Small enough that the tiles load the files themselves, not reduced copies.
    makeJpeg(join(folder, "whole.jpg"), 160, 120);
    // A photo whose file ends half way through its picture data.
    makeJpeg(join(folder, "source.jpg"), 160, 120);
    const whole = readFileSync(join(folder, "source.jpg"));
    writeFileSync(join(folder, "cut short.jpg"), whole.subarray(0, Math.floor(whole.length / 2)));
    rmSync(join(folder, "source.jpg"));
    // Healthy transparent PNGs saved under a JPEG's name: a round sticker, and one whose lower
    // half is transparent, the very shape a JPEG cut short leaves (its height a multiple of the
    // check's sample, so that shrinking it blurs no row across the edge).
    writeStickerPng(join(folder, "sticker.jpg"), 96, [200, 40, 40]);
    writePng(join(folder, "half.jpg"), 160, 128, (_, y) => [40, 160, 40, y < 64 ? 255 : 0]);
  });
  after(() => rmSync(folder, { recursive: true, force: true }));

  const looks = [
    { name: "whole.jpg", failed: false },
    { name: "cut short.jpg", failed: true },
    { name: "sticker.jpg", failed: false },
    { name: "half.jpg", failed: false },
  ];

  it("fails the JPEG cut short, in its tile and in the preview, and neither the whole one nor a transparent PNG named .jpg", async () => {
    const page = await openWindow(env, "main", { locale: "en-US" });
    await page.getByRole("heading", { name: "No media yet" }).waitFor();
    await answerFolderDialog(env.harness, folder);
    await page.getByRole("button", { name: "Add Folder" }).click();
    const tile = (name) => page.getByRole("button", { name, exact: true });
    const settled = (name) => tile(name).and(page.locator(".is-ready, .is-failed")).waitFor({ timeout: 60000 });
    for (const { name } of looks) await settled(name);
    for (const { name, failed } of looks) {
      assert.equal(await tile(name).getAttribute("class").then((c) => c.includes(failed ? "is-failed" : "is-ready")), true, `the tile of ${name}`);
    }
    for (const { name, failed } of looks) {
      await tile(name).click();
      const preview = page.getByRole("dialog", { name: `Preview of ${name}` });
      await preview.waitFor();
      // Shown: the picture has arrived and been drawn, and stays after the check; failed: the icon.
      const shown = preview.locator("img.preview-media").and(page.locator("img[src]"));
      const outcome = async () => {
        if ((await preview.locator(".preview-failed").count()) > 0) return "failed";
        const drawn = await shown.evaluate((image) => image.complete && image.naturalWidth > 0).catch(() => false);
        return drawn ? "shown" : "loading";
      };
      for (let i = 0; i < 100 && (await outcome()) === "loading"; i++) await sleep(100);
      // A check of the pixels may still turn a shown picture into a failed one.
      if (!failed) await sleep(500);
      assert.equal(await outcome(), failed ? "failed" : "shown", `the preview of ${name}`);
      await page.keyboard.press("Escape");
      await preview.waitFor({ state: "detached" });
    }
    await page.context().close();
  });
});
