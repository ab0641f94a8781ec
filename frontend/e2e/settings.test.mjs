// The settings page on the real native side: a language change re-renders every card, and pictures
// of the page in both themes and all three languages for a person to look at (written to
// <build>/frontend/screenshots; the test only checks that each one was taken).
import assert from "node:assert/strict";
import { mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { buildDir, openWindow, useHarness } from "./harness.mjs";

const setSettings = (page, patch) => page.evaluate((p) => window.__QUORVANE_HOST__.invoke("settings_update", { patch: p }), patch);
const headings = (page) => page.locator(".settings-card-title").allTextContents();

async function openSettings(env) {
  const page = await openWindow(env, "main", { locale: "en-US" });
  await page.waitForSelector("nav");
  await page.locator("nav").getByRole("button", { name: /^(Settings|设置|設定)$/ }).click();
  await page.waitForSelector(".settings-card-title");
  return page;
}

describe("settings page on the real native side", () => {
  const env = useHarness({ before, after });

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
        const file = join(folder, `settings-${theme}-${language}.png`);
        await page.screenshot({ path: file, fullPage: true });
        assert.ok(statSync(file).size > 0);
        await page.context().close();
      });
    }
  }
});
