// Debian's Chromium driven by playwright-core: headless, no sandbox (tests run as root in CI), no
// GPU, and none of the browser's own background traffic. Playwright gives every launch a fresh
// temporary profile, which is removed when the browser closes. No browser is ever downloaded.
import { chromium } from "playwright-core";

export const chromiumPath = process.env.QUORVANE_CHROMIUM ?? "/usr/bin/chromium";

export function launchChromium() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}
