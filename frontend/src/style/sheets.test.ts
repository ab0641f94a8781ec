import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// Every style sheet of the page, as text (the test runner hands CSS imports over empty).
const source = join(import.meta.dirname, "..");
const sheets = Object.fromEntries(
  readdirSync(source, { recursive: true, encoding: "utf8" })
    .filter((file) => file.endsWith(".css"))
    .map((file) => [file, readFileSync(join(source, file), "utf8")]),
);
const all = Object.values(sheets).join("\n");

describe("the page's style sheets", () => {
  it("read only custom properties that some sheet defines", () => {
    const defined = new Set([...all.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
    const undefinedOnes = Object.entries(sheets).flatMap(([file, text]) =>
      [...text.matchAll(/var\((--[\w-]+)\s*[,)]/g)].filter((m) => !defined.has(m[1])).map((m) => `${file}: ${m[1]}`),
    );
    expect(undefinedOnes).toEqual([]);
  });

  // Grid cells and carousel columns clip their tiles, so a ring drawn outside would be cut off.
  it.each([".grid-tile-open", ".drift-tile"])("%s draws its focus ring 2 px inside", (selector) => {
    const rule = new RegExp(`\\${selector}:focus-visible\\s*\\{([^}]*)\\}`).exec(all);
    expect(rule?.[1]).toMatch(/outline:\s*2px solid var\(--accent\)/);
    expect(rule?.[1]).toMatch(/outline-offset:\s*-2px/);
  });
});
