import { describe, expect, it } from "vitest";

import { en } from "./en";
import { revealLabel } from "./reveal";

describe("revealLabel", () => {
  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", en.common.revealInExplorer],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", en.common.revealInFileManager],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15", en.common.revealInFinder],
    ["Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36", en.common.revealInFinder],
  ])("%s", (userAgent, label) => {
    expect(revealLabel(en, userAgent)).toBe(label);
  });
});
