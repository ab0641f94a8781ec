// The board's filter lives in the settings; these are its choices and the texts built from them.
import type { CivitaiPeriod, CivitaiSort, SettingsPatch } from "../bridge/types";
import type { TextTable } from "../i18n/texts";

export const ratingChoices: readonly { bit: number; name: string }[] = [
  { bit: 1, name: "PG" },
  { bit: 2, name: "PG-13" },
  { bit: 4, name: "R" },
  { bit: 8, name: "X" },
  { bit: 16, name: "XXX" },
];

export const periodChoices: readonly CivitaiPeriod[] = ["day", "week", "month", "year", "allTime"];
export const sortChoices: readonly CivitaiSort[] = ["mostReactions", "mostComments", "mostCollected", "newest", "oldest"];

export const defaultCivitaiFilter: SettingsPatch = { civitaiPeriod: "month", civitaiSort: "mostReactions", civitaiBrowsingLevel: 3 };

export interface CivitaiFilter {
  period: CivitaiPeriod;
  sort: CivitaiSort;
  browsingLevel: number;
}

/** Flips one rating; the last selected one stays on, so the feed never asks for nothing. */
export function toggleRating(browsingLevel: number, bit: number): number {
  const next = browsingLevel ^ bit;
  return next === 0 ? browsingLevel : next;
}

export function filterSummary(period: CivitaiPeriod, sort: CivitaiSort, browsingLevel: number, t: TextTable): string {
  const ratings = ratingChoices.filter((choice) => (browsingLevel & choice.bit) !== 0).map((choice) => choice.name);
  return `${t.civitai.periods[period]} · ${t.civitai.sorts[sort]} · ${ratings.join(" / ")}`;
}

export function previewMetaLine(width: number, height: number, period: CivitaiPeriod, sort: CivitaiSort, t: TextTable): string {
  const filter = `${t.civitai.periods[period]} · ${t.civitai.sorts[sort]}`;
  return width > 1 && height > 1 ? `${width} × ${height} · ${filter}` : filter;
}
