import { beforeEach, describe, expect, it } from "vitest";
import { applyLanguage, textTables } from "../i18n/texts";
import { installFakeHost } from "../testing/fakeHost";
import { callCommand, normalizeError } from "./callCommand";

describe("normalizeError", () => {
  beforeEach(() => applyLanguage("en"));
  const unknown = () => ({ code: "internal", message: textTables.en.app.unknownError });
  const cases: { name: string; input: unknown; expected: () => unknown }[] = [
    { name: "an AppError passes unchanged", input: { code: "busy", message: "A job is running" }, expected: () => ({ code: "busy", message: "A job is running" }) },
    { name: "every accepted code", input: { code: "invalidInput", message: "" }, expected: () => ({ code: "invalidInput", message: "" }) },
    { name: "an unknown code", input: { code: "teapot", message: "x" }, expected: unknown },
    { name: "a numeric message", input: { code: "busy", message: 42 }, expected: unknown },
    { name: "a missing message", input: { code: "busy" }, expected: unknown },
    { name: "a framework text", input: "Command x not allowed by ACL", expected: () => ({ code: "internal", message: "Command x not allowed by ACL" }) },
    { name: "an empty text stays empty", input: "", expected: () => ({ code: "internal", message: "" }) },
    { name: "a script error", input: new TypeError("boom"), expected: () => ({ code: "internal", message: "boom" }) },
    { name: "null", input: null, expected: unknown },
    { name: "undefined", input: undefined, expected: unknown },
    { name: "a number", input: 7, expected: unknown },
  ];
  for (const c of cases) {
    it(c.name, () => expect(normalizeError(c.input)).toEqual(c.expected()));
  }

  it("keeps the very object of a valid rejection", () => {
    const value = { code: "io", message: "disk" };
    expect(normalizeError(value)).toBe(value);
  });

  it("takes the fallback from the current language", () => {
    applyLanguage("ja");
    expect(normalizeError(undefined).message).toBe("不明なエラーが発生しました");
  });
});

describe("callCommand", () => {
  it("resolves with the answer and sends {} without arguments", async () => {
    const host = installFakeHost();
    host.answers.set("jobs_snapshot", () => ({ running: null, last: null }));
    await expect(callCommand("jobs_snapshot")).resolves.toEqual({ running: null, last: null });
    expect(host.calls).toEqual([{ command: "jobs_snapshot", args: {} }]);
  });

  it("throws the normalised rejection", async () => {
    installFakeHost();
    await expect(callCommand("nope")).rejects.toEqual({ code: "internal", message: "Command nope not found" });
  });

  it("rejects with a clear error when no host was injected", async () => {
    delete window.__QUORVANE_HOST__;
    await expect(callCommand("app_boot")).rejects.toEqual({ code: "internal", message: "The native host is not available" });
  });
});
