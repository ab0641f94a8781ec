// The status lines of the settings page, computed from the job registry's snapshot and the update state.
import type { DuplicateGroup, JobsStatus, RunningJob } from "../bridge/types";
import { formatNumber } from "../i18n/format";
import type { TextTable } from "../i18n/texts";
import type { StatusTone } from "../ui/Settings";

export interface StatusLine {
  text: string;
  tone: StatusTone;
  progress: number | null;
  running: boolean;
}

export interface DuplicatesStatusLine extends StatusLine {
  groups: DuplicateGroup[];
}

export type UpdateState =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "latest" }
  | { kind: "available"; version: string }
  | { kind: "installing"; progress: number | null }
  | { kind: "error"; message: string };

/** Processed over total, capped at 1; null when the total is unknown or 0. */
export function jobProgress(job: RunningJob): number | null {
  return job.total !== null && job.total > 0 ? Math.min(1, job.processed / job.total) : null;
}

export function runningStatus(job: RunningJob, verb: string): StatusLine {
  const count = job.total === null ? formatNumber(job.processed) : `${formatNumber(job.processed)} / ${formatNumber(job.total)}`;
  return { text: `${verb} ${count}…`, tone: "normal", progress: jobProgress(job), running: true };
}

const idle = (text: string, tone: StatusTone = "normal"): StatusLine => ({ text, tone, progress: null, running: false });

export function repairStatus(jobs: JobsStatus, t: TextTable): StatusLine {
  const { running, last } = jobs;
  if (running?.kind === "repairExtensions") return runningStatus(running, t.tasks.checking);
  if (last?.kind === "failed" && last.job === "repairExtensions") return idle(t.tasks.repairFailed(last.message), "error");
  if (last?.kind !== "repairExtensions") return idle(t.tasks.repairIdle);
  if (last.cancelled) return idle(last.renamed > 0 ? t.tasks.repairCancelled(last.renamed) : t.tasks.cancelled);
  if (last.renamed === 0 && last.failed === 0) return idle(t.tasks.noMismatch, "ok");
  const done = t.tasks.repaired(last.renamed);
  return last.failed > 0 ? idle(t.tasks.withFailures(done, last.failed), "error") : idle(t.tasks.repairedRestOk(done), "ok");
}

export function duplicatesStatus(jobs: JobsStatus, t: TextTable): DuplicatesStatusLine {
  const { running, last } = jobs;
  const plain = (line: StatusLine): DuplicatesStatusLine => ({ ...line, groups: [] });
  if (running?.kind === "findDuplicates") return plain(runningStatus(running, t.tasks.comparing));
  if (running?.kind === "moveDuplicates") return plain(runningStatus(running, t.tasks.moving));
  if (last?.kind === "failed" && (last.job === "findDuplicates" || last.job === "moveDuplicates")) {
    return plain(idle(t.tasks.dedupeFailed(last.message), "error"));
  }
  if (last?.kind === "moveDuplicates") {
    const tone = last.failed > 0 ? "error" : "ok";
    if (last.cancelled) return plain(idle(t.tasks.moveCancelled(last.moved), tone));
    const moved = t.tasks.moved(last.moved);
    return plain(idle(last.failed > 0 ? t.tasks.withFailures(moved, last.failed) : moved, tone));
  }
  if (last?.kind !== "findDuplicates") return plain(idle(t.tasks.dedupeIdle));
  if (last.cancelled) return plain(idle(t.tasks.cancelled));
  if (last.groups.length === 0) return plain(idle(t.tasks.noDuplicates, "ok"));
  const duplicates = last.groups.flatMap((group) => group.duplicates);
  const bytes = duplicates.reduce((sum, file) => sum + file.size, 0);
  return { ...idle(t.tasks.found(last.groups.length, duplicates.length, bytes)), groups: last.groups };
}

export function updateStatus(state: UpdateState, t: TextTable): { text: string; tone: StatusTone } {
  switch (state.kind) {
    case "idle":
      return { text: t.settings.about.checkPrompt, tone: "normal" };
    case "checking":
      return { text: t.settings.about.checking, tone: "normal" };
    case "latest":
      return { text: t.settings.about.upToDate, tone: "ok" };
    case "available":
      return { text: t.settings.about.available(state.version), tone: "accent" };
    case "installing":
      return {
        text: state.progress === null ? t.settings.about.downloading : t.settings.about.downloadingPercent(Math.floor(state.progress * 100)),
        tone: "normal",
      };
    case "error":
      return { text: state.message, tone: "error" };
  }
}

/** The download fraction of an "update-progress" event; null when the size is unknown. */
export function downloadProgress(downloaded: number, total: number | null): number | null {
  return total !== null && total > 0 ? Math.min(1, downloaded / total) : null;
}
