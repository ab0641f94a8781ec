// The Civitai board on the real native side, its client pointed at a loopback TLS stand-in for the
// service (civitaiFixture.mjs): what the program asks the feed for, what the page shows of it, and
// how it behaves when media fail or clips do not start.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import { startCivitaiFixture } from "./civitaiFixture.mjs";
import { buildDir, openWindow, revealToolbar, useHarness } from "./harness.mjs";
import { goToSection } from "./sections.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const invoke = (page, command, args = {}) => page.evaluate(([c, a]) => window.__QUORVANE_HOST__.invoke(c, a), [command, args]);
/** Stores `patch` and answers the settings as they are then (an empty patch reads them). */
const setSettings = (page, patch) => invoke(page, "settings_update", { patch });
const boardDefaults = { civitaiPeriod: "month", civitaiSort: "mostReactions", civitaiBrowsingLevel: 3, civitaiVideoPlayback: "autoplay", theme: "dark", language: "en" };
// Longer than the board's 400 ms filter debounce with room for a loaded machine.
const settleMs = 1500;

/** The bodies of the page's calls of `command` from now on. */
function watchCalls(page, command) {
  const bodies = [];
  page.on("request", (request) => {
    if (request.url().includes(`/__harness/call?command=${command}`)) bodies.push(request.postData());
  });
  return bodies;
}

/** Counts from now on how often a node with `text` is added to the page (a toast each time it shows). */
async function countAppearances(page, text) {
  await page.evaluate((wanted) => {
    window.__appearances__ = 0;
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) if (node.textContent?.includes(wanted)) window.__appearances__ += 1;
      }
    }).observe(document.body, { childList: true, subtree: true });
  }, text);
  return () => page.evaluate(() => window.__appearances__);
}

// Generous: a loaded two-core machine can take many seconds where a quiet one takes a moment.
async function until(check, what, limitMs = 60_000) {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    if (await check()) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

describe("Civitai board against a loopback Civitai service", () => {
  const work = mkdtempSync(join(tmpdir(), "quorvane-e2e-civitai-"));
  let fixture;
  before(async () => {
    fixture = await startCivitaiFixture(work);
  });
  const env = useHarness({ before, after }, () => fixture.harnessArgs());
  after(async () => {
    await fixture?.close();
    rmSync(work, { recursive: true, force: true });
  });

  // Two pages: 30 items (every fifth a video) ending with a cursor that needs encoding, then 12.
  const firstCursor = "1030|Most Reactions";
  beforeEach(() => {
    fixture.pages.clear();
    const ids = (from, count) => Array.from({ length: count }, (_, i) => from + i);
    fixture.pages.set("1", { items: ids(1001, 30).map((id) => fixture.item(id, id % 5 === 0 ? "video" : "image")), metadata: { nextCursor: firstCursor } });
    fixture.pages.set(firstCursor, { items: ids(1031, 12).map((id) => fixture.item(id)), metadata: {} });
    fixture.failing.clear();
    fixture.stallClips = false;
    fixture.downloadDelayMs = 0;
  });

  /** The main window on the board with the default filter, English, dark; the feed's requests counted from here. */
  async function openBoard(patch = {}) {
    const page = await openWindow(env, "main", { locale: "en-US", ignoreHTTPSErrors: true });
    await page.waitForSelector("nav");
    await setSettings(page, { ...boardDefaults, ...patch });
    // Loaded again, the page starts from the stored settings instead of hearing of them later.
    await page.reload();
    await page.waitForSelector("nav");
    fixture.requests.length = 0;
    await goToSection(page, "Civitai");
    await page.waitForSelector(".civitai-tile");
    return page;
  }

  it("asks for the first page without a cursor, then pages on with the feed's cursor", async () => {
    const page = await openBoard();
    await until(async () => (await page.locator(".civitai-tile.is-ready").count()) >= 4, "the first pictures");
    const [first] = fixture.feedRequests();
    assert.deepEqual([...first.query.entries()], [["limit", "60"], ["period", "Month"], ["sort", "Most Reactions"], ["browsingLevel", "3"]]);
    assert.equal(first.query.has("cursor"), false);
    // Scrolling to the end asks for the next page with the cursor exactly as the feed gave it.
    await page.locator(".vgrid-scroller").evaluate((scroller) => scroller.scrollTo(0, scroller.scrollHeight));
    await until(() => fixture.feedRequests().length >= 2, "the second page");
    assert.equal(fixture.feedRequests()[1].query.get("cursor"), firstCursor);
    await until(async () => (await page.getByRole("button", { name: "View Civitai #1042" }).count()) === 1, "the last item");
    await sleep(settleMs);
    // The last page has no cursor: nothing more is asked for.
    assert.equal(fixture.feedRequests().length, 2);
    await page.context().close();
  });

  // Found by the id in its label, which every language keeps.
  const tile = (page, id) => page.locator(".civitai-tile", { has: page.getByRole("button", { name: new RegExp(`Civitai #${id}(?!\\d)`) }) });
  const summary = (page) => page.locator(".civitai-filter-button").textContent();
  const openFilters = async (page) => {
    await revealToolbar(page);
    await page.locator(".civitai-filter-button").click();
  };
  const rating = (page, name) => page.getByRole("group", { name: "Rating" }).getByRole("button", { name, exact: true });

  it("a filter change is stored and reloads the feed with it; Escape closes the panel", async () => {
    const page = await openBoard();
    await until(() => fixture.feedRequests().length === 1, "the first page");
    await openFilters(page);
    await page.getByRole("radio", { name: "This Week" }).click();
    await until(() => fixture.feedRequests().length === 2, "the reload for the week");
    await page.getByRole("radio", { name: "Newest" }).click();
    await until(() => fixture.feedRequests().length === 3, "the reload for the newest");
    const last = fixture.feedRequests()[2].query;
    assert.deepEqual([last.get("period"), last.get("sort"), last.get("browsingLevel"), last.has("cursor")], ["Week", "Newest", "3", false]);
    assert.equal(await summary(page), "This Week · Newest · PG / PG-13");
    const stored = await setSettings(page, {});
    assert.deepEqual([stored.civitaiPeriod, stored.civitaiSort], ["week", "newest"]);
    await page.keyboard.press("Escape");
    await page.waitForSelector(".civitai-filter-panel", { state: "detached" });
    await page.context().close();
  });

  it("three quick rating clicks: three updates, none undoing another, and one reload", async () => {
    const page = await openBoard();
    await until(() => fixture.feedRequests().length === 1, "the first page");
    await openFilters(page);
    const updates = watchCalls(page, "settings_update");
    for (const name of ["R", "PG", "X"]) await rating(page, name).click();
    await until(() => updates.length === 3, "three updates");
    const levels = updates.map((body) => JSON.parse(body).patch);
    assert.deepEqual(levels, [{ civitaiBrowsingLevel: 7 }, { civitaiBrowsingLevel: 6 }, { civitaiBrowsingLevel: 14 }]);
    await until(() => fixture.feedRequests().length === 2, "the reload");
    await sleep(settleMs);
    assert.equal(fixture.feedRequests().length, 2);
    assert.equal(fixture.feedRequests()[1].query.get("browsingLevel"), "14");
    assert.equal(await summary(page), "This Month · Most Reactions · PG-13 / R / X");
    // The last rating on stays on.
    await setSettings(page, { civitaiBrowsingLevel: 8 });
    await until(async () => (await summary(page)) === "This Month · Most Reactions · X", "the page hearing of the change");
    await rating(page, "X").click();
    await sleep(settleMs);
    assert.equal((await setSettings(page, {})).civitaiBrowsingLevel, 8);
    assert.equal(await rating(page, "X").getAttribute("aria-pressed"), "true");
    await page.context().close();
  });

  it("Reset sends exactly the default filter and reloads with it", async () => {
    const page = await openBoard({ civitaiPeriod: "year", civitaiSort: "oldest", civitaiBrowsingLevel: 31 });
    await until(() => fixture.feedRequests().length === 1, "the first page");
    await openFilters(page);
    const updates = watchCalls(page, "settings_update");
    await page.getByRole("button", { name: "Reset", exact: true }).click();
    await until(() => fixture.feedRequests().length === 2, "the reload");
    assert.deepEqual(updates, ['{"patch":{"civitaiPeriod":"month","civitaiSort":"mostReactions","civitaiBrowsingLevel":3}}']);
    const reload = fixture.feedRequests()[1].query;
    assert.deepEqual([reload.get("period"), reload.get("sort"), reload.get("browsingLevel")], ["Month", "Most Reactions", "3"]);
    await page.context().close();
  });

  it("a double click on a heart saves the favourite once, with one toast", async () => {
    fixture.downloadDelayMs = 800;
    const page = await openBoard();
    const saves = watchCalls(page, "civitai_set_favorite");
    const savedToasts = await countAppearances(page, "Saved to the favorites folder");
    const heart = tile(page, 1003).locator(".civitai-tile-favorite");
    await tile(page, 1003).hover();
    await heart.dblclick();
    await page.getByText("Saved to the favorites folder").waitFor();
    assert.equal(await heart.getAttribute("aria-pressed"), "true");
    await sleep(500);
    assert.equal(saves.length, 1);
    assert.deepEqual(JSON.parse(saves[0]), { id: 1003, url: fixture.item(1003).url, favorite: true });
    assert.equal(fixture.seen("/media/1003/original=true/").length, 1);
    const favourites = join(env.harness.dataDir, "pictures/Civitai Favorites");
    assert.deepEqual(readdirSync(favourites), ["civitai-1003.jpg"]);
    // Removing it shows no toast and deletes the file.
    await heart.click();
    await until(async () => (await heart.getAttribute("aria-pressed")) === "false", "the heart off");
    await sleep(500);
    assert.equal(await savedToasts(), 1);
    assert.equal(saves.length, 2);
    assert.equal(existsSync(join(favourites, "civitai-1003.jpg")), false);
    await page.context().close();
  });

  it("clips that do not start switch autoplay to hover, with one toast", async () => {
    fixture.stallClips = true;
    const page = await openBoard();
    const slowToasts = await countAppearances(page, "The network is slow");
    await until(async () => (await page.locator(".civitai-clip").count()) > 0, "clips starting");
    // Each clip is given six seconds to start; two slow ones latch the page.
    await page.getByText("The network is slow. Civitai videos will play on hover for now.").waitFor({ timeout: 20_000 });
    await until(async () => (await page.locator(".civitai-clip").count()) === 0, "the clips stopping");
    await sleep(7000);
    assert.equal(await slowToasts(), 1);
    // From now on a clip plays only under the pointer.
    await tile(page, 1005).hover();
    await until(async () => (await tile(page, 1005).locator(".civitai-clip").count()) === 1, "a clip on hover");
    assert.equal(await page.locator(".civitai-clip").count(), 1);
    await page.context().close();
  });

  it("a failing tile falls back from still to first frame to Retry, and Retry loads it again", async () => {
    fixture.failing.add(1005);
    fixture.failing.add(1002);
    const page = await openBoard({ civitaiVideoPlayback: "poster" });
    const video = tile(page, 1005);
    await video.getByRole("button", { name: "Retry" }).waitFor();
    const asked = fixture.seen("/media/1005/").map((request) => request.path);
    const still = asked.findIndex((path) => /^\/media\/1005\/anim=false,transcode=true,width=\d+\/1005\.jpeg$/.test(path));
    const frame = asked.indexOf("/media/1005/original=true/1005.webm");
    assert.ok(still >= 0 && frame > still, `still frame, then first frame: ${asked.join(", ")}`);
    assert.equal(await video.getByText("Couldn't load").count(), 1);
    // A failed picture has no other rendition to fall back to.
    const picture = tile(page, 1002);
    await picture.getByRole("button", { name: "Retry" }).waitFor();
    assert.ok(fixture.seen("/media/1002/").every((request) => /^\/media\/1002\/width=\d+\/1002\.jpeg$/.test(request.path)));
    // Retry asks again, from the top of the chain.
    fixture.failing.clear();
    const before = fixture.seen("/media/1005/").length;
    await video.getByRole("button", { name: "Retry" }).click();
    await video.and(page.locator(".is-ready")).waitFor();
    assert.match(fixture.seen("/media/1005/")[before].path, /anim=false,transcode=true/);
    await picture.getByRole("button", { name: "Retry" }).click();
    await picture.and(page.locator(".is-ready")).waitFor();
    await page.context().close();
  });

  it("a language change re-renders every tile", async () => {
    fixture.failing.add(1002);
    const page = await openBoard({ civitaiVideoPlayback: "poster" });
    await tile(page, 1002).getByRole("button", { name: "Retry" }).waitFor();
    const texts = () =>
      page.evaluate(() => ({
        open: [...document.querySelectorAll(".civitai-tile-open")].map((e) => e.getAttribute("aria-label")),
        hearts: [...document.querySelectorAll(".civitai-tile-favorite")].map((e) => e.getAttribute("aria-label")),
        badges: [...document.querySelectorAll(".civitai-tile-badge")].map((e) => e.textContent),
        failed: [...document.querySelectorAll(".civitai-tile-failed")].map((e) => e.textContent),
      }));
    const english = await texts();
    assert.ok(english.open.length >= 8 && english.badges.length >= 1);
    assert.ok(english.open.every((label) => /^View Civitai #\d+$/.test(label)));
    await setSettings(page, { language: "ja" });
    await page.waitForSelector('html[lang="ja"]');
    const japanese = await texts();
    assert.deepEqual(japanese.open, english.open.map((label) => `${label.slice("View ".length)} を表示`));
    const heartsInJapanese = { "Save to Favorites": "お気に入りに保存", "Remove from Favorites": "お気に入りから削除" };
    assert.deepEqual(japanese.hearts, english.hearts.map((label) => heartsInJapanese[label]));
    assert.deepEqual(japanese.badges, english.badges.map(() => "動画"));
    assert.deepEqual(japanese.failed, ["読み込みに失敗しました再試行"]);
    assert.match(await summary(page), /^今月 · /);
    await page.context().close();
  });

  // Pictures for a person to look at (<build>/frontend/screenshots), with the filter panel open and
  // one tile that failed; the test only checks that each one was taken.
  const shots = join(buildDir, "frontend/screenshots");
  for (const theme of ["dark", "light"]) {
    for (const language of ["zh-CN", "en", "ja"]) {
      it(`screenshot: ${theme}, ${language}`, async () => {
        fixture.failing.add(1006);
        const page = await openBoard({ theme, language });
        await tile(page, 1006).locator(".civitai-tile-retry").waitFor();
        await until(async () => (await page.locator(".civitai-tile.is-loading").count()) === 0, "every picture");
        await openFilters(page);
        await page.waitForSelector(`html[lang="${language}"][data-theme="${theme}"] .civitai-filter-panel`);
        mkdirSync(shots, { recursive: true });
        const file = join(shots, `civitai-${theme}-${language}.png`);
        await page.screenshot({ path: file });
        assert.ok(statSync(file).size > 0);
        await page.context().close();
      });
    }
  }
});
