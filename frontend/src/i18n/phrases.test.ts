import { describe, expect, it } from "vitest";
import { phrases } from "./phrases";
import { textTables } from "./texts";

describe("phrases", () => {
  const cases: { language: "zh-CN" | "ja"; text: string; whole: string[] }[] = [
    { language: "zh-CN", text: textTables["zh-CN"].library.emptyDescription, whole: ["修改", "时间", "排列。", "视频，"] },
    { language: "ja", text: textTables.ja.tasks.dedupeIdle, whole: ["削除はしません", "比較します。", "選んだ"] },
    { language: "ja", text: textTables.ja.library.emptyDescription, whole: ["追加してください。", "並べます。", "スキャンし、"] },
    // The dictionary cuts katakana loanwords it does not know where a shorter word begins ("ホ|バー").
    { language: "ja", text: textTables.ja.settings.appearance.civitaiVideoDescription, whole: ["ホバー", "起動まで", "動画を"] },
    { language: "ja", text: textTables.ja.carousel.emptyText, whole: ["メインウインドウの", "フォルダを", "追加してください。"] },
  ];
  it.each(cases)("keeps the words of a $language text whole and gives the text back", ({ language, text, whole }) => {
    const pieces = phrases(text, language);
    expect(pieces.join("")).toBe(text);
    expect(pieces.length).toBeGreaterThan(5);
    for (const word of whole) expect(pieces).toContain(word);
  });

  it("keeps every run of katakana in the Japanese texts in one piece", () => {
    const texts: string[] = [];
    const collect = (table: object) => {
      for (const value of Object.values(table)) {
        if (typeof value === "object") collect(value);
        else texts.push(typeof value === "function" ? value("1", "2", "3") : value);
      }
    };
    collect(textTables.ja);
    const cut: string[] = [];
    for (const text of texts) {
      const pieces = phrases(text, "ja");
      for (const run of text.match(/[\p{Script=Katakana}ー]+/gu) ?? []) {
        if (!pieces.some((piece) => piece.includes(run))) cut.push(`${run} in ${pieces.join("|")}`);
      }
    }
    expect(cut).toEqual([]);
  });

  it("never starts a piece with closing punctuation nor ends one with an opening bracket", () => {
    const pieces = phrases("请选择「收藏」文件夹（可选），然后重试。", "zh-CN");
    expect(pieces.join("")).toBe("请选择「收藏」文件夹（可选），然后重试。");
    expect(pieces.filter((piece) => /^[，。」）]/u.test(piece) || /[「（]$/u.test(piece))).toEqual([]);
  });

  it("leaves English whole: its spaces break its lines", () => {
    expect(phrases("Add one or more folders.", "en")).toEqual(["Add one or more folders."]);
  });
});
