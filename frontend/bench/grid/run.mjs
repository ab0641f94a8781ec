// Builds the benchmark page, serves it on 127.0.0.1 and drives it in Debian's Chromium: layout of
// 100,000 items, the layout step of one appended page, frame times and cells while scrolling top
// to bottom, heap growth over ten scroll passes, and the CSS-columns peer in the same run. Then the
// same page in WebKitGTK, the engine the program shows it in, through the test-only runner
// `bench_grid_webkit` on a private virtual display (heap figures are Chromium's only).
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { chromiumPath } from "../../e2e/chromium.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..", "..");
const webkitRunner = process.env.QUORVANE_GRID_WEBKIT ?? join(root, "build", "bench", "bench_grid_webkit");
const items = Number(process.argv[2] ?? 100000);
const passes = 10;
const step = 2400; // px per frame on the timed pass: a fast fling, three views per frame
const heapStep = 24000; // px per frame on the heap passes: every frame still replaces every cell

const outDir = mkdtempSync(join(tmpdir(), "quorvane-bench-grid-"));
await build({ configFile: join(here, "vite.config.ts"), build: { outDir } });

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
  try {
    const body = readFileSync(join(outDir, path === "/" ? "index.html" : path));
    response.writeHead(200, { "content-type": types[extname(path) || ".html"] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

// Frames are not held to the display's rate, so a frame's time is the work it took.
const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-gpu-vsync", "--disable-frame-rate-limit", "--disable-background-networking", "--no-first-run"],
});

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const fixed = (value, digits = 2) => Number(value).toFixed(digits);

async function openPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url);
  await page.waitForFunction(() => window.gridBench !== undefined);
  return page;
}

try {
  const page = await openPage();
  const cdp = await page.context().newCDPSession(page);
  const heapUsed = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    await cdp.send("HeapProfiler.collectGarbage");
    return (await cdp.send("Runtime.getHeapUsage")).usedSize;
  };

  const measured = await page.evaluate(([n, s, w]) => window.gridBench.measure(n, s, w), [items, step, heapStep]);
  const { layout: layoutMs, append: appendMs, mountMs, frames } = measured;
  let maxCells = measured.maxCells;
  console.log(
    `grid: layout of ${items} items best ${fixed(layoutMs.best)} ms, median ${fixed(layoutMs.median)} ms (9 runs); layout step of one 200-item page best ${fixed(appendMs.best, 3)} ms, median ${fixed(appendMs.median, 3)} ms (21 runs); first render ${fixed(mountMs)} ms`,
  );

  const heapBefore = await heapUsed();
  for (let pass = 0; pass < passes; pass++) {
    const result = await page.evaluate((s) => window.gridBench.scrollPass(s), heapStep);
    maxCells = Math.max(maxCells, result.maxCells);
  }
  const heapAfter = await heapUsed();
  const p95 = percentile(frames, 95);
  const growthMib = (heapAfter - heapBefore) / 1048576;
  console.log(
    `grid: ${frames.length} frames top to bottom at ${step} px per frame: median ${fixed(percentile(frames, 50))} ms, p95 ${fixed(p95)} ms, p99 ${fixed(percentile(frames, 99))} ms; at most ${maxCells} cells in the document`,
  );
  console.log(`grid: heap after the timed pass ${fixed(heapBefore / 1048576)} MiB, after ${passes} more passes ${fixed(heapAfter / 1048576)} MiB`);
  await page.close();

  const peer = await openPage();
  const cssMs = await peer.evaluate((n) => window.gridBench.cssColumns(n), items);
  await peer.close();
  console.log(`peer: CSS columns without virtualisation, first layout of ${items} items ${fixed(cssMs)} ms (${fixed(cssMs / mountMs, 1)} × the grid's first render, ${fixed(cssMs / layoutMs.best, 0)} × its layout)`);

  // One JSON line of figures from the page, the runner's last line of output.
  const output = execFileSync(join(root, "scripts", "with_display"), [webkitRunner, outDir, String(items), String(step), String(heapStep)], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "inherit"],
  });
  const webkit = JSON.parse(output.trim().split("\n").at(-1));
  // WebKit holds frames to the display's refresh (60 Hz), so its intervals never go below 16.7 ms
  // whatever a frame costs; the result carries the frame's own main-thread work, like Chromium's
  // intervals without a frame-rate limit, and the intervals beside it.
  const webkitP95 = percentile(webkit.work, 95);
  const webkitIntervalP95 = percentile(webkit.frames, 95);
  console.log(
    `webkit: layout of ${items} items best ${fixed(webkit.layout.best)} ms, median ${fixed(webkit.layout.median)} ms; layout step of one 200-item page best ${fixed(webkit.append.best, 3)} ms; first render ${fixed(webkit.mountMs)} ms`,
  );
  console.log(
    `webkit: ${webkit.frames.length} frames top to bottom at ${step} px per frame: intervals median ${fixed(percentile(webkit.frames, 50))} ms, p95 ${fixed(webkitIntervalP95)} ms, p99 ${fixed(percentile(webkit.frames, 99))} ms; a frame's main-thread work median ${fixed(percentile(webkit.work, 50))} ms, p95 ${fixed(webkitP95)} ms, p99 ${fixed(percentile(webkit.work, 99))} ms; at most ${webkit.maxCells} cells in the document; CSS columns peer ${fixed(webkit.cssColumnsMs)} ms`,
  );
  console.log(
    `result: items=${items} layout_ms=${fixed(layoutMs.best)} append_ms=${fixed(appendMs.best, 3)} p95_frame_ms=${fixed(p95)} max_cells=${maxCells} heap_growth_mib=${fixed(growthMib)} css_columns_layout_ms=${fixed(cssMs)} webkit_p95_frame_ms=${fixed(webkitP95)} webkit_p95_interval_ms=${fixed(webkitIntervalP95)} webkit_layout_ms=${fixed(webkit.layout.best)} webkit_append_ms=${fixed(webkit.append.best, 3)} webkit_max_cells=${webkit.maxCells} webkit_css_columns_layout_ms=${fixed(webkit.cssColumnsMs)}`,
  );
} finally {
  await browser.close();
  server.close();
  rmSync(outDir, { recursive: true, force: true });
}
