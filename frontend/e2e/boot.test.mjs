import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { openWindow, useHarness } from "./harness.mjs";

describe("boot on the real native side", () => {
  const env = useHarness({ before, after });

  const views = [
    { label: "main", selector: 'nav[aria-label="Sections"]' },
    { label: "carousel", selector: '[data-view="carousel"][data-mode="window"]' },
    { label: "desktop", selector: '[data-view="carousel"][data-mode="desktop"]' },
  ];
  for (const view of views) {
    it(`the ${view.label} window boots into its view`, async () => {
      const page = await openWindow(env, view.label, { locale: "en-US" });
      await page.waitForSelector(view.selector, { state: "attached" });
      assert.equal(await page.getAttribute("html", "lang"), "en");
      await page.context().close();
    });
  }

  const failures = [
    { locale: "ja-JP", text: "Quorvane を起動できませんでした：Command app_boot not allowed by ACL" },
    { locale: "zh-CN", text: "Quorvane 启动失败：Command app_boot not allowed by ACL" },
    { locale: "de-DE", text: "Quorvane couldn't start: Command app_boot not allowed by ACL" },
  ];
  for (const failure of failures) {
    it(`a refused app_boot shows the start-up failure in the browser's language (${failure.locale})`, async () => {
      // No window of this label exists, so the gate refuses every call from its page.
      const page = await openWindow(env, "stray", { locale: failure.locale });
      await page.waitForFunction(() => document.getElementById("root")?.textContent !== "");
      assert.equal(await page.textContent("#root"), failure.text);
      await page.context().close();
    });
  }

  it('theme "system" follows the emulated dark mode', async () => {
    const page = await openWindow(env, "main", { colorScheme: "light" });
    await page.waitForSelector('html[data-theme="light"] nav');
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForSelector('html[data-theme="dark"]');
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForSelector('html[data-theme="light"]');
    await page.context().close();
  });

  it("a command not granted to the carousel window is refused with the framework's text", async () => {
    const page = await openWindow(env, "carousel");
    await page.waitForSelector('[data-view="carousel"]', { state: "attached" });
    const refusals = await page.evaluate(async () => {
      const out = [];
      for (const command of ["settings_update", "library_page", "carousel_open"]) {
        try {
          await window.__QUORVANE_HOST__.invoke(command, {});
          out.push("allowed");
        } catch (error) {
          out.push(error);
        }
      }
      return out;
    });
    assert.deepEqual(refusals, [
      "Command settings_update not allowed by ACL",
      "Command library_page not allowed by ACL",
      "Command carousel_open not allowed by ACL",
    ]);
    await page.context().close();
  });
  it("the content-security policy refuses an image from an origin it does not name", async () => {
    const page = await openWindow(env, "main");
    await page.waitForSelector("nav", { state: "attached" });
    // Loopback, but neither the page's origin nor the asset server's: the policy stops the
    // request before it is sent, so nothing needs to listen there.
    const refusal = await page.evaluate(
      () =>
        new Promise((resolve) => {
          document.addEventListener("securitypolicyviolation", (event) => resolve({ directive: event.effectiveDirective, blocked: event.blockedURI }), { once: true });
          const image = new Image();
          // Refused, the error follows the violation; without a refusal it comes alone.
          image.onerror = () => setTimeout(() => resolve("requested"), 500);
          image.src = "http://127.0.0.1:9/foreign.png";
          document.body.appendChild(image);
        }),
    );
    assert.deepEqual(refusal, { directive: "img-src", blocked: "http://127.0.0.1:9/foreign.png" });
    await page.context().close();
  });
});
