import { describe, expect, it } from "vitest";
import { phrases } from "./phrases";
import { textTables } from "./texts";

describe("phrases", () => {
  const cases: { language: "zh-CN" | "ja"; text: string; whole: string[] }[] = [
    { language: "zh-CN", text: textTables["zh-CN"].library.emptyDescription, whole: ["修改", "时间", "排列。", "视频，"] },
    { language: "ja", text: textTables.ja.tasks.dedupeIdle, whole: ["削除はしません", "比較します。", "選んだ"] },
    { language: "ja", text: textTables.ja.library.emptyDescription, whole: ["追加してください。", "並べます。", "スキャンし、"] },
  ];
  it.each(cases)("keeps the words of a $language text whole and gives the text back", ({ language, text, whole }) => {
    const pieces = phrases(text, language);
    expect(pieces.join("")).toBe(text);
    expect(pieces.length).toBeGreaterThan(5);
    for (const word of whole) expect(pieces).toContain(word);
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
