// Pictures of the main shell in both themes and all three languages, for a person to look at.
// They are written to <build>/frontend/screenshots; the test only checks that each one was taken.
import assert from "node:assert/strict";
import { mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { buildDir, openWindow, useHarness } from "./harness.mjs";

describe("main shell screenshots", () => {
  const env = useHarness({ before, after });
  const folder = join(buildDir, "frontend/screenshots");
  mkdirSync(folder, { recursive: true });

  for (const theme of ["dark", "light"]) {
    for (const language of ["en", "zh-CN", "ja"]) {
      it(`${theme}, ${language}`, async () => {
        const page = await openWindow(env, "main");
        await page.waitForSelector("nav");
        await page.evaluate((patch) => window.__QUORVANE_HOST__.invoke("settings_update", { patch }), { theme, language });
        await page.waitForSelector(`html[lang="${language}"][data-theme="${theme}"] nav`);
        const file = join(folder, `main-shell-${theme}-${language}.png`);
        await page.screenshot({ path: file });
        assert.ok(statSync(file).size > 0);
        await page.context().close();
      });
    }
  }
});
