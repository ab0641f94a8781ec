// Pictures of the main shell and the settings page in both themes and all three languages, for a
// person to look at (the Civitai board takes its own). They are written to
// <build>/frontend/screenshots; the test only checks that each one was taken.
import assert from "node:assert/strict";
import { mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { buildDir, openWindow, revealToolbar, useHarness } from "./harness.mjs";

describe("page screenshots", () => {
  const env = useHarness({ before, after });
  const folder = join(buildDir, "frontend/screenshots");
  mkdirSync(folder, { recursive: true });

  // The section buttons in their order: library, Civitai, settings (labels differ by language).
  const settingsSection = async (page) => {
    await revealToolbar(page);
    await page.locator("nav button").nth(2).click();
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
        await settingsSection(page);
        await page.waitForSelector('[data-page="settings"] .settings-card');
        await shoot(page, `settings-${theme}-${language}`);
        await page.context().close();
      });
    }
  }
});
