// The update flow of the settings page on the real native side, against a loopback release feed:
// the harness runs from an installation folder of its own, which a signed package replaces.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { copyFileSync, existsSync, linkSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { buildDir, harnessPath, openWindow, useHarness } from "./harness.mjs";
import { makeSigningKey, startReleaseFeed, writePackage } from "./releaseFeed.mjs";
import { goToSection } from "./sections.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const version = "99.0.0";

describe("the update flow of the settings page", () => {
  const work = mkdtempSync(join(tmpdir(), "quorvane-e2e-update-"));
  const installation = join(work, "app");
  const program = join(installation, "bin", basename(harnessPath));
  const restarted = join(work, "restarted");
  const env = { feed: null, key: null };

  // The program the update restarts into tells the test that it ran, then tells the program that
  // started it that it came up, on the socket that program named in the environment.
  const comesUp = `#!/bin/bash\necho ${version} > '${restarted}'\nprintf 1 >&"$QUORVANE_UPDATE_HANDOVER_FD"\n`;

  /** Publishes `version` as a package whose signature's trusted comment names `signedFor`. */
  function publish(name, signedFor, programText = comesUp) {
    const path = join(work, `${name}.tar.gz`);
    env.feed.package = writePackage(path, {
      [`bin/${basename(harnessPath)}`]: { text: programText, mode: 0o755 },
      "share/icons/version.txt": { text: version },
      // Bytes that do not compress, so the package arrives in many pieces.
      "share/icons/noise.bin": { bytes: randomBytes(256 * 1024) },
    });
    const signature = env.key.sign(path, `timestamp:1 version:${signedFor}`);
    env.feed.manifest = {
      version,
      notes: "Faster scans.",
      platforms: { "linux-x86_64": { url: `${env.feed.base}/package.tar.gz`, signature } },
    };
  }

  before(async () => {
    // A folder of Quorvane's own, as the updater requires: bin/ with only the program in it, share/
    // with the desktop entry's folder.
    mkdirSync(join(installation, "bin"), { recursive: true });
    mkdirSync(join(installation, "share/applications"), { recursive: true });
    try {
      linkSync(harnessPath, program);
    } catch {
      copyFileSync(harnessPath, program);
    }
    env.key = makeSigningKey(work);
    env.feed = await startReleaseFeed();
  });
  const harness = useHarness(
    { before, after },
    () => ["--update-endpoint", `${env.feed.base}/manifest.json`, "--update-pubkey", env.key.publicBase64],
    { program },
  );
  after(async () => {
    await env.feed?.close();
    rmSync(work, { recursive: true, force: true });
  });

  /** The settings page after "Check for Updates" was pressed once. */
  async function checkForUpdates() {
    const page = await openWindow(harness, "main", { locale: "en-US" });
    await page.waitForSelector("nav");
    await page.evaluate(() => window.__QUORVANE_HOST__.invoke("settings_update", { patch: { language: "en" } }));
    await page.waitForSelector('html[lang="en"]');
    await goToSection(page, "Settings");
    await page.getByRole("button", { name: "Check for Updates" }).click();
    return page;
  }
  async function openAbout() {
    const page = await checkForUpdates();
    await page.getByText(`Version ${version} is available`).waitFor();
    return page;
  }

  it("a feed that has no manifest fails the check in the status line, and the check can be tried again", async () => {
    const page = await checkForUpdates();
    await page.getByText("Update failed: the update server answered 404").waitFor();
    assert.equal(await page.getByRole("button", { name: "Check for Updates" }).isEnabled(), true);
    assert.equal(await page.locator(".toast").count(), 0);
    await page.context().close();
  });

  it("a package signed for another version is refused after its download, in the status line", async () => {
    publish("mislabelled", "98.0.0");
    const page = await openAbout();
    await page.getByRole("button", { name: "Install and Restart" }).click();
    await page.getByText("Couldn't verify the update's version, so it wasn't installed.", { exact: false }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Check for Updates" }).isEnabled(), true);
    assert.equal(await page.locator(".toast").count(), 0);
    assert.equal(readFileSync(program).length > 1000, true, "the installation was left as it was");
    await page.context().close();
  });

  it("a new version whose program exits at once is replaced by the running one, which says so in the status line", async () => {
    publish("broken", version, "#!/bin/sh\nexit 127\n");
    const page = await openAbout();
    await page.getByRole("button", { name: "Install and Restart" }).click();
    await page.getByText("The update to version 99.0.0 didn't start, so version 1.0.0 was kept.").waitFor({ timeout: 60_000 });
    assert.equal(await page.getByRole("button", { name: "Check for Updates" }).isEnabled(), true);
    // The same program goes on answering, as the version it was, from the installation put back.
    const boot = await page.evaluate(() => window.__QUORVANE_HOST__.invoke("app_boot", {}));
    assert.equal(boot.version, "1.0.0");
    assert.equal(readFileSync(program).length > 1000, true, "the previous program is back in place");
    assert.equal(existsSync(join(installation, "share/icons/version.txt")), false);
    await page.context().close();
  });

  it("check, install: Downloading 42% while the package arrives, then the new version runs", async () => {
    publish("release", version);
    env.feed.holdAt = Math.round(env.feed.package.length * 0.425);
    env.feed.requests.length = 0;
    const page = await openAbout();
    await page.getByRole("button", { name: "Install and Restart" }).click();
    await page.getByText("Downloading 42%").waitFor();
    assert.equal(await page.getByRole("button", { name: "Installing…" }).isDisabled(), true);
    // A picture of the About card mid-download, next to the settings page's other pictures.
    mkdirSync(join(buildDir, "frontend/screenshots"), { recursive: true });
    await page.locator(".settings-card").last().screenshot({ path: join(buildDir, "frontend/screenshots/settings-update-downloading.png") });
    assert.equal(existsSync(restarted), false);

    env.feed.resume();
    for (let i = 0; i < 300 && !existsSync(restarted); i++) await sleep(100);
    assert.equal(readFileSync(restarted, "utf8"), `${version}\n`);
    assert.equal(readFileSync(join(installation, "share/icons/version.txt"), "utf8"), version);
    assert.deepEqual(env.feed.requests, ["/manifest.json", "/package.tar.gz"]);
  });
});
