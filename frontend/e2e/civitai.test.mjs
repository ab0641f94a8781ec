// The Civitai board on the real native side, its client pointed at a loopback TLS stand-in for the
// service (civitaiFixture.mjs): what the program asks the feed for, what the page shows of it, and
// how it behaves when media fail or clips do not start.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import { startCivitaiFixture } from "./civitaiFixture.mjs";
import { openWindow, useHarness } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const invoke = (page, command, args = {}) => page.evaluate(([c, a]) => window.__QUORVANE_HOST__.invoke(c, a), [command, args]);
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

async function until(check, what, limitMs = 10_000) {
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
    fixture.requests.length = 0;
    await page.locator("nav").getByRole("button", { name: "Civitai" }).click();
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
});
