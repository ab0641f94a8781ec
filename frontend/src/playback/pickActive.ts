import type { VideoPlayback } from "../bridge/types";

export interface PlaybackCandidate {
  id: number;
  visibleSince: number | null;
  hovered: boolean;
  /** From the element's centre to the window's centre. */
  distance: number;
}

/**
 * The ids that play: the hovered tile always first, then tiles already playing, then the rest,
 * each group nearest the window's centre first. In autoplay a tile must have been well visible
 * for the dwell time, so tiles scrolled past quickly never start.
 */
export function pickActive(
  candidates: readonly PlaybackCandidate[],
  active: ReadonlySet<number>,
  mode: VideoPlayback,
  limit: number,
  dwell: number,
  now: number,
): Set<number> {
  if (mode === "poster" || limit <= 0) return new Set();
  const rank = (c: PlaybackCandidate) => (c.hovered ? 0 : active.has(c.id) ? 1 : 2);
  const eligible = candidates.filter(
    (c) => c.hovered || (mode === "autoplay" && c.visibleSince !== null && now - c.visibleSince >= dwell),
  );
  eligible.sort((a, b) => rank(a) - rank(b) || a.distance - b.distance);
  return new Set(eligible.slice(0, limit).map((c) => c.id));
}
