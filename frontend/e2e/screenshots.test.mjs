// Pictures of the main shell, the settings page and the Civitai board (against the loopback Civitai
// service) in both themes and all three languages, for a person to look at. They are written to
// <build>/frontend/screenshots; the test only checks that each one was taken.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startCivitaiFixture } from "./civitaiFixture.mjs";
import { buildDir, openWindow, revealToolbar, useHarness } from "./harness.mjs";

describe("page screenshots", () => {
  const work = mkdtempSync(join(tmpdir(), "quorvane-e2e-shots-"));
  let fixture;
  before(async () => {
    fixture = await startCivitaiFixture(work);
    const ids = Array.from({ length: 30 }, (_, i) => 2001 + i);
    fixture.pages.set("1", { items: ids.map((id) => fixture.item(id, id % 5 === 0 ? "video" : "image")), metadata: {} });
  });
  const env = useHarness({ before, after }, () => fixture.harnessArgs());
  after(async () => {
    await fixture?.close();
    rmSync(work, { recursive: true, force: true });
  });
  const folder = join(buildDir, "frontend/screenshots");
  mkdirSync(folder, { recursive: true });

  // The section buttons in their order: library, Civitai, settings (labels differ by language).
  const section = async (page, index) => {
    await revealToolbar(page);
    await page.locator("nav button").nth(index).click();
  };
  const shoot = async (page, name) => {
    const file = join(folder, `${name}.png`);
    await page.screenshot({ path: file });
    assert.ok(statSync(file).size > 0);
  };

  for (const theme of ["dark", "light"]) {
    for (const language of ["en", "zh-CN", "ja"]) {
      it(`${theme}, ${language}`, async () => {
        const page = await openWindow(env, "main");
        await page.waitForSelector("nav");
        await page.evaluate((patch) => window.__QUORVANE_HOST__.invoke("settings_update", { patch }), { theme, language });
        await page.waitForSelector(`html[lang="${language}"][data-theme="${theme}"] nav`);
        await shoot(page, `main-shell-${theme}-${language}`);
        await section(page, 2);
        await page.waitForSelector('[data-page="settings"] .settings-card');
        await shoot(page, `settings-${theme}-${language}`);
        await section(page, 1);
        await page.waitForSelector('[role="list"] [role="listitem"]');
        await page.waitForTimeout(1500);
        await shoot(page, `civitai-${theme}-${language}`);
        await page.context().close();
      });
    }
  }
});
