import { describe, expect, it } from "vitest";
import { fileName, formatDate, formatDuration, formatNumber, formatSize, mediaMeta } from "./format";

describe("formatters", () => {
  const table: { name: string; got: () => string; want: string }[] = [
    { name: "number grouping", got: () => formatNumber(12345), want: "12,345" },
    { name: "number below a thousand", got: () => formatNumber(999), want: "999" },
    { name: "large number", got: () => formatNumber(1234567), want: "1,234,567" },
    { name: "duration 5 s", got: () => formatDuration(5000), want: "0:05" },
    { name: "duration rounds first", got: () => formatDuration(59500), want: "1:00" },
    { name: "duration 61.499 s", got: () => formatDuration(61499), want: "1:01" },
    { name: "duration an hour", got: () => formatDuration(3600000), want: "1:00:00" },
    { name: "duration pads minutes with hours", got: () => formatDuration(3725000), want: "1:02:05" },
    { name: "negative duration", got: () => formatDuration(-2000), want: "0:00" },
    { name: "size 0", got: () => formatSize(0), want: "0 B" },
    { name: "size 512", got: () => formatSize(512), want: "512 B" },
    { name: "size 1023, no grouping", got: () => formatSize(1023), want: "1023 B" },
    { name: "size 1024", got: () => formatSize(1024), want: "1.0 KB" },
    { name: "size 1536", got: () => formatSize(1536), want: "1.5 KB" },
    { name: "size 1 MiB", got: () => formatSize(1048576), want: "1.0 MB" },
    { name: "size 1.5 MiB", got: () => formatSize(1572864), want: "1.5 MB" },
    { name: "size stops at TB", got: () => formatSize(1024 ** 5), want: "1024.0 TB" },
    { name: "file name", got: () => fileName("/a/b/c.jpg"), want: "c.jpg" },
    { name: "file name with backslash", got: () => fileName("C:\\x\\y.png"), want: "y.png" },
    { name: "path ending with a separator", got: () => fileName("/a/b/"), want: "/a/b/" },
    { name: "bare name", got: () => fileName("z.gif"), want: "z.gif" },
  ];
  for (const c of table) it(c.name, () => expect(c.got()).toBe(c.want));

  it("formatDate writes the local calendar date", () => {
    expect(formatDate(new Date(2024, 2, 7, 23, 59).getTime())).toBe("2024-03-07");
  });

  it("mediaMeta joins the parts it has", () => {
    const modifiedAt = new Date(2024, 2, 7, 12).getTime();
    expect(mediaMeta({ width: 1920, height: 1080, modifiedAt, durationMs: 42000 })).toBe("1920 × 1080 · 2024-03-07 · 0:42");
    expect(mediaMeta({ width: 0, height: 1080, modifiedAt, durationMs: 42000 })).toBe("2024-03-07 · 0:42");
    expect(mediaMeta({ width: 4000, height: 3000, modifiedAt, durationMs: null })).toBe("4000 × 3000 · 2024-03-07");
  });
});
