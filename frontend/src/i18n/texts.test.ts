import { describe, expect, it } from "vitest";
import { applyLanguage, currentTexts, languageTags, pickBrowserLanguage, textTables } from "./texts";

type Entry = string | ((...args: never[]) => string);
function flatten(table: object, prefix = ""): Map<string, Entry> {
  const out = new Map<string, Entry>();
  for (const [key, value] of Object.entries(table)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === "object") for (const [k, v] of flatten(value, path)) out.set(k, v);
    else out.set(path, value as Entry);
  }
  return out;
}

// Distinct sentinels show where each argument lands; numbers large enough to be grouped show
// that number arguments pass through formatNumber (or formatSize for the size).
const sentinels = [1234567, 7654321, 2048];
const textSentinels = ["«a»", "«b»", "«c»"];

describe("text tables", () => {
  const english = flatten(textTables.en);

  // 149 texts, and the Linux name for showing a file in its folder.
  it("have 150 keys in 17 groups", () => {
    expect(english.size).toBe(150);
    const groups = new Set([...english.keys()].map((k) => k.slice(0, k.lastIndexOf("."))));
    expect(groups.size).toBe(17);
  });

  for (const tag of languageTags) {
    it(`${tag} has the same keys, kinds and placeholders as English`, () => {
      const table = flatten(textTables[tag]);
      expect([...table.keys()]).toEqual([...english.keys()]);
      for (const [key, reference] of english) {
        const entry = table.get(key)!;
        expect(typeof entry, key).toBe(typeof reference);
        if (typeof entry !== "function" || typeof reference !== "function") continue;
        expect(entry.length, key).toBe(reference.length);
        // Call with text sentinels where the English text inserts them unchanged, numbers otherwise.
        const args = Array.from({ length: reference.length }, (_, i) => {
          const asText = (reference as (...a: unknown[]) => string)(...textSentinels.slice(0, reference.length));
          return asText.includes(textSentinels[i]!) ? textSentinels[i] : sentinels[i];
        });
        const english_ = (reference as (...a: unknown[]) => string)(...args);
        const out = (entry as (...a: unknown[]) => string)(...args);
        for (const marker of ["«a»", "«b»", "«c»", "1,234,567", "7,654,321", "2.0 KB", "2048"]) {
          expect(out.includes(marker), `${tag} ${key} ${marker}`).toBe(english_.includes(marker));
        }
      }
    });
  }

  it("examples of the English table", () => {
    const t = textTables.en;
    expect(t.library.itemCount(1)).toBe("1 item");
    expect(t.library.itemCount(0)).toBe("0 items");
    expect(t.library.itemCount(12345)).toBe("12,345 items");
    expect(t.tasks.found(1, 2, 1536)).toBe("Found 1 group of duplicates, 2 files in all. 1.5 KB can be freed");
    expect(t.app.startFailed("x")).toBe("Quorvane couldn't start: x");
    expect(t.settings.library.scanningPercent(1234)).toBe("Scanning 1234%");
  });

  it("examples of the Chinese and Japanese tables", () => {
    expect(textTables["zh-CN"].library.itemCount(12345)).toBe("12,345 项");
    expect(textTables.ja.library.itemCount(12345)).toBe("12,345 件");
    expect(textTables["zh-CN"].tasks.withFailures("已修复 3 个文件", 2)).toBe("已修复 3 个文件，2 个失败");
    expect(textTables.ja.tasks.withFailures("3 件のファイルを修正しました", 2)).toBe("3 件のファイルを修正しました（2 件失敗）");
  });
});

describe("language choice", () => {
  const cases: { tags: string[]; expected: string }[] = [
    { tags: ["en-GB", "zh-TW"], expected: "en" },
    { tags: ["zh_Hant_TW"], expected: "zh-CN" },
    { tags: ["de", "fr"], expected: "en" },
    { tags: [], expected: "en" },
    { tags: ["fr", "ja"], expected: "ja" },
    { tags: ["JA-jp"], expected: "ja" },
  ];
  for (const c of cases) {
    it(`${JSON.stringify(c.tags)} gives ${c.expected}`, () => expect(pickBrowserLanguage(c.tags)).toBe(c.expected));
  }

  it("applyLanguage sets the lang attribute and the current table together", () => {
    applyLanguage("ja");
    expect(document.documentElement.lang).toBe("ja");
    expect(currentTexts()).toBe(textTables.ja);
    applyLanguage("zh-CN");
    expect(document.documentElement.lang).toBe("zh-CN");
    expect(currentTexts()).toBe(textTables["zh-CN"]);
  });
});
