// Starts the end-to-end harness (the real native side on the headless backend, with a fresh data
// folder) and opens pages of its windows in Chromium with the loopback host injected.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const buildDir = process.env.QUORVANE_BUILD_DIR ?? resolve(here, "../../build");
export const harnessPath = process.env.QUORVANE_E2E_HARNESS ?? join(buildDir, "tests/quorvane_e2e_harness");
const loopbackHost = readFileSync(join(here, "loopbackHost.js"), "utf8");

export function harnessBuilt() {
  return existsSync(harnessPath);
}

/**
 * Starts a harness; resolves with {ports, stop}. `ports` maps each window label to its origin's port,
 * and "assets" to the base of the program's asset server.
 * `program` is the harness executable to run (a test may run it from a folder of its own).
 */
export async function startHarness(extraArgs = [], { program = harnessPath } = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), "quorvane-e2e-"));
  // The pictures folder (where Civitai favourites go by default) is in the test's folder too.
  mkdirSync(join(dataDir, "config"), { recursive: true });
  writeFileSync(join(dataDir, "config/user-dirs.dirs"), `XDG_PICTURES_DIR="${dataDir}/pictures"\n`);
  const child = spawn(program, ["--data", dataDir, ...extraArgs], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const ports = await new Promise((resolvePorts, reject) => {
    child.once("exit", (code) => reject(new Error(`harness exited with ${code} before it was ready`)));
    lines.once("line", (line) => resolvePorts(JSON.parse(line)));
  });
  const stop = async () => {
    const exited = child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((r) => child.once("exit", r));
    child.stdin.end(); // the harness ends when its standard input closes
    await exited;
    rmSync(dataDir, { recursive: true, force: true });
  };
  return { ports, dataDir, stop };
}

/**
 * The header hides itself after a while; the pointer entering the top brings it back for the
 * toolbar. Only entering counts, and a scroll (a relayout's, say) hides the header even with the
 * pointer resting there, so the pointer leaves and enters again until the header shows.
 */
export async function revealToolbar(page) {
  for (let attempt = 0; ; attempt++) {
    await page.mouse.move(640, 400);
    await page.mouse.move(640, 20);
    try {
      await page.waitForSelector("header:not(.is-hidden)", { timeout: 5000 });
      return;
    } catch (error) {
      if (attempt >= 5) throw error;
    }
  }
}

export async function clickToolbar(page, name) {
  await revealToolbar(page);
  await page.getByRole("button", { name, exact: true }).click();
}

/** A new page of the window `label`, with the loopback host injected before the page's script. */
export async function openWindow({ browser, harness }, label, contextOptions = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...contextOptions });
  // Media come from the program's own asset server, whose base the harness names.
  await context.addInitScript({ content: `window.__QUORVANE_E2E_ASSET_BASE__ = ${JSON.stringify(harness.ports.assets)};\n${loopbackHost}` });
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${harness.ports[label]}/`);
  return page;
}

/**
 * Inside a describe block: one browser and one harness for the block's tests. `extraArgs` and
 * `options` (see startHarness) may be functions, asked when the harness starts.
 */
export function useHarness(register, extraArgs = [], options = {}) {
  const env = { browser: null, harness: null };
  const value = (given) => (typeof given === "function" ? given() : given);
  register.before(async () => {
    const { launchChromium } = await import("./chromium.mjs");
    env.browser = await launchChromium();
    env.harness = await startHarness(value(extraArgs), value(options));
  });
  register.after(async () => {
    await env.browser?.close();
    await env.harness?.stop();
  });
  return env;
}

/** The answer of the next folder dialog of the program: a folder, or null for Cancel. */
export async function answerFolderDialog(harness, folder) {
  const response = await fetch(`http://127.0.0.1:${harness.ports.main}/__harness/dialog`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(folder === null ? { cancel: true } : { path: folder }),
  });
  if (!response.ok) throw new Error(`the harness refused the dialog answer (${response.status})`);
}

/**
 * Delivers the page's events up to and including the one saying a scan started, then holds the rest
 * until the returned release is called: a quick scan's start and end can otherwise reach the page in
 * one delivery and be drawn as one render, leaving a test of what the page shows while scanning
 * nothing to look at.
 */
export async function holdEventsAfterScanStart(page) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  const events = (url) => url.pathname === "/__harness/events";
  let startDelivered = false;
  let unrouted = false;
  const hold = async (route) => {
    if (startDelivered) {
      await released;
      return route.continue();
    }
    const response = await route.fetch();
    const batch = await response.json();
    const at = batch.deliveries.findIndex((d) => d.event === "jobs-changed" && JSON.parse(d.payload).running?.kind === "scan");
    if (at < 0) return route.fulfill({ response, json: batch });
    startDelivered = true;
    const from = Number(new URL(route.request().url()).searchParams.get("from"));
    await route.fulfill({ response, json: { next: from + at + 1, deliveries: batch.deliveries.slice(0, at + 1) } });
  };
  await page.route(events, async (route) => {
    try {
      await hold(route);
    } catch (error) {
      // Once released, a delivery caught half-way is handled by the page's own route again.
      if (!unrouted) throw error;
    }
  });
  return async () => {
    release();
    unrouted = true;
    await page.unroute(events);
  };
}
