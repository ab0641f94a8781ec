import { describe, expect, it } from "vitest";
import { pickActive, type PlaybackCandidate } from "./pickActive";

const tile = (id: number, distance: number, extra: Partial<PlaybackCandidate> = {}): PlaybackCandidate => ({
  id,
  distance,
  visibleSince: 0,
  hovered: false,
  ...extra,
});
const ids = (set: Set<number>) => [...set].sort((a, b) => a - b);
const fourteen = Array.from({ length: 14 }, (_, i) => tile(i + 1, (i + 1) * 10));

describe("pickActive", () => {
  const cases: {
    name: string;
    candidates: PlaybackCandidate[];
    active?: number[];
    mode: "autoplay" | "hover" | "poster";
    limit: number;
    now?: number;
    want: number[];
  }[] = [
    { name: "poster plays nothing, not even on hover", candidates: [tile(1, 0, { hovered: true })], mode: "poster", limit: 10, want: [] },
    { name: "a limit of 0 plays nothing", candidates: [tile(1, 0, { hovered: true })], mode: "autoplay", limit: 0, want: [] },
    { name: "hover plays only the hovered tile", candidates: [tile(1, 0), tile(2, 50, { hovered: true })], mode: "hover", limit: 10, want: [2] },
    { name: "autoplay: the ten nearest of fourteen", candidates: fourteen, mode: "autoplay", limit: 10, want: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10] },
    {
      name: "autoplay: playing tiles keep their place though others are nearer",
      candidates: fourteen,
      active: [5, 6, 7, 8, 9, 10, 11, 12, 13, 14],
      mode: "autoplay",
      limit: 10,
      want: [5, 6, 7, 8, 9, 10, 11, 12, 13, 14],
    },
    {
      name: "a hovered eleventh tile evicts the farthest playing one",
      candidates: [...fourteen.slice(0, 10), tile(11, 500, { hovered: true })],
      active: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10],
      mode: "autoplay",
      limit: 10,
      want: [1, 2, 3, 4, 5, 6, 7, 8, 9, 11],
    },
    {
      name: "autoplay waits for the dwell time",
      candidates: [tile(1, 0, { visibleSince: 800 }), tile(2, 10, { visibleSince: 700 }), tile(3, 20, { visibleSince: null })],
      mode: "autoplay",
      limit: 10,
      now: 1000,
      want: [2],
    },
  ];
  for (const c of cases) {
    it(c.name, () => expect(ids(pickActive(c.candidates, new Set(c.active ?? []), c.mode, c.limit, 300, c.now ?? 10000))).toEqual(c.want));
  }
});
