// Runs the end-to-end tests when the harness has been built (it needs the native build).
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { harnessBuilt, harnessPath } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
if (!harnessBuilt()) {
  // The harness is built with the native side whenever its framework backend is there.
  console.log(`frontend: end-to-end tests skipped: no harness at ${harnessPath}`);
  process.exit(0);
}
const files = readdirSync(here)
  .filter((name) => name.endsWith(".test.mjs"))
  .map((name) => join(here, name));
const result = spawnSync(process.execPath, ["--test", "--test-concurrency=1", ...files], { stdio: "inherit" });
process.exit(result.status ?? 1);
