import { describe, expect, it } from "vitest";
import type { DuplicateGroup, JobOutcome, JobsStatus, RunningJob } from "../bridge/types";
import { textTables } from "../i18n/texts";
import { downloadProgress, duplicatesStatus, jobProgress, repairStatus, runningStatus, updateStatus, type UpdateState } from "./status";

const t = textTables.en;
const job = (kind: RunningJob["kind"], processed: number, total: number | null): RunningJob => ({ kind, processed, total, current: null });
const status = (running: RunningJob | null, last: JobOutcome | null): JobsStatus => ({ running, last });
const file = (id: number, size: number) => ({ id, path: `/m/${id}.jpg`, size, modifiedAt: 0 });
const groups: DuplicateGroup[] = [
  { keep: file(1, 524288), duplicates: [file(2, 524288), file(3, 524288)] },
  { keep: file(4, 524288), duplicates: [file(5, 524288)] },
];

describe("running status and progress", () => {
  const cases = [
    { job: job("repairExtensions", 1204, 5000), text: "Checking 1,204 / 5,000…", progress: 1204 / 5000 },
    { job: job("repairExtensions", 12, null), text: "Checking 12…", progress: null },
    { job: job("repairExtensions", 12, 0), text: "Checking 12 / 0…", progress: null },
    { job: job("repairExtensions", 7, 5), text: "Checking 7 / 5…", progress: 1 },
  ];
  for (const c of cases) {
    it(c.text, () => {
      expect(runningStatus(c.job, "Checking")).toEqual({ text: c.text, tone: "normal", progress: c.progress, running: true });
      expect(jobProgress(c.job)).toBe(c.progress);
    });
  }
});

describe("repairStatus", () => {
  const cases: { why: string; jobs: JobsStatus; text: string; tone: string }[] = [
    { why: "running", jobs: status(job("repairExtensions", 3, 9), null), text: "Checking 3 / 9…", tone: "normal" },
    { why: "failed", jobs: status(null, { kind: "failed", job: "repairExtensions", message: "disk gone" }), text: "Fixing failed: disk gone", tone: "error" },
    { why: "another job failed", jobs: status(null, { kind: "failed", job: "scan", message: "x" }), text: t.tasks.repairIdle, tone: "normal" },
    { why: "nothing yet", jobs: status(null, null), text: t.tasks.repairIdle, tone: "normal" },
    { why: "a scan runs", jobs: status(job("scan", 1, 2), null), text: t.tasks.repairIdle, tone: "normal" },
    { why: "cancelled after renaming", jobs: status(null, { kind: "repairExtensions", renamed: 1, failed: 0, cancelled: true }), text: "Canceled after fixing 1 file", tone: "normal" },
    { why: "cancelled at once", jobs: status(null, { kind: "repairExtensions", renamed: 0, failed: 2, cancelled: true }), text: "Canceled", tone: "normal" },
    { why: "nothing to fix", jobs: status(null, { kind: "repairExtensions", renamed: 0, failed: 0, cancelled: false }), text: "No mismatched extensions found", tone: "ok" },
    { why: "fixed with failures", jobs: status(null, { kind: "repairExtensions", renamed: 3, failed: 1200, cancelled: false }), text: "Fixed 3 files, 1,200 failed", tone: "error" },
    { why: "fixed", jobs: status(null, { kind: "repairExtensions", renamed: 1, failed: 0, cancelled: false }), text: "Fixed 1 file. Everything else looks fine", tone: "ok" },
  ];
  for (const c of cases) {
    it(c.why, () => {
      const line = repairStatus(c.jobs, t);
      expect([line.text, line.tone]).toEqual([c.text, c.tone]);
    });
  }
});

describe("duplicatesStatus", () => {
  const cases: { why: string; jobs: JobsStatus; text: string; tone: string; groups: number }[] = [
    { why: "comparing", jobs: status(job("findDuplicates", 5, null), null), text: "Comparing 5…", tone: "normal", groups: 0 },
    { why: "moving", jobs: status(job("moveDuplicates", 1, 3), null), text: "Moving 1 / 3…", tone: "normal", groups: 0 },
    { why: "move failed", jobs: status(null, { kind: "failed", job: "moveDuplicates", message: "m" }), text: "Handling duplicates failed: m", tone: "error", groups: 0 },
    { why: "find failed", jobs: status(null, { kind: "failed", job: "findDuplicates", message: "f" }), text: "Handling duplicates failed: f", tone: "error", groups: 0 },
    { why: "move cancelled clean", jobs: status(null, { kind: "moveDuplicates", moved: 2, failed: 0, cancelled: true }), text: "Canceled after moving 2 files", tone: "ok", groups: 0 },
    { why: "move cancelled with failures", jobs: status(null, { kind: "moveDuplicates", moved: 2, failed: 1, cancelled: true }), text: "Canceled after moving 2 files", tone: "error", groups: 0 },
    { why: "moved", jobs: status(null, { kind: "moveDuplicates", moved: 1, failed: 0, cancelled: false }), text: "Moved 1 file", tone: "ok", groups: 0 },
    { why: "moved with failures", jobs: status(null, { kind: "moveDuplicates", moved: 4, failed: 2, cancelled: false }), text: "Moved 4 files, 2 failed", tone: "error", groups: 0 },
    { why: "idle", jobs: status(null, { kind: "scan", added: 1, updated: 0, removed: 0, cancelled: false }), text: t.tasks.dedupeIdle, tone: "normal", groups: 0 },
    { why: "detection cancelled", jobs: status(null, { kind: "findDuplicates", groups, cancelled: true }), text: "Canceled", tone: "normal", groups: 0 },
    { why: "none found", jobs: status(null, { kind: "findDuplicates", groups: [], cancelled: false }), text: "No duplicates found", tone: "ok", groups: 0 },
    {
      why: "found",
      jobs: status(null, { kind: "findDuplicates", groups, cancelled: false }),
      text: "Found 2 groups of duplicates, 3 files in all. 1.5 MB can be freed",
      tone: "normal",
      groups: 2,
    },
  ];
  for (const c of cases) {
    it(c.why, () => {
      const line = duplicatesStatus(c.jobs, t);
      expect([line.text, line.tone, line.groups.length]).toEqual([c.text, c.tone, c.groups]);
    });
  }
});

describe("updateStatus", () => {
  const cases: { state: UpdateState; text: string; tone: string }[] = [
    { state: { kind: "idle" }, text: "Check whether a new version is available", tone: "normal" },
    { state: { kind: "checking" }, text: "Checking…", tone: "normal" },
    { state: { kind: "latest" }, text: "You're up to date", tone: "ok" },
    { state: { kind: "available", version: "1.2.0" }, text: "Version 1.2.0 is available", tone: "accent" },
    { state: { kind: "installing", progress: null }, text: "Downloading…", tone: "normal" },
    { state: { kind: "installing", progress: 0.429 }, text: "Downloading 42%", tone: "normal" },
    { state: { kind: "installing", progress: 1 }, text: "Downloading 100%", tone: "normal" },
    { state: { kind: "error", message: "feed down" }, text: "feed down", tone: "error" },
  ];
  for (const c of cases) it(c.text, () => expect(updateStatus(c.state, t)).toEqual({ text: c.text, tone: c.tone }));

  it("reads download progress only with a known size above 0, capped at 1", () => {
    expect([downloadProgress(42, 100), downloadProgress(5, null), downloadProgress(5, 0), downloadProgress(300, 100)]).toEqual([0.42, null, null, 1]);
  });
});
