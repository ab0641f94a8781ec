import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ClipWatch, SlowNetworkLatch } from "./slowNetwork";

describe("ClipWatch", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  type Step = ["advance", number] | ["playing"] | ["waiting"] | ["stop"];
  const cases: { why: string; steps: Step[]; reports: boolean[] }[] = [
    { why: "starts at 5,999 ms and is scrolled away: fine", steps: [["advance", 5999], ["playing"], ["advance", 60000], ["stop"]], reports: [false] },
    { why: "not started at 6,000 ms: slow, even if it plays a moment later", steps: [["advance", 6000], ["playing"], ["stop"]], reports: [true] },
    {
      why: "waits 2,999 ms, plays again, later waits 3,000 ms: slow once",
      steps: [["playing"], ["waiting"], ["advance", 2999], ["playing"], ["advance", 100], ["waiting"], ["advance", 3000], ["waiting"], ["advance", 3000], ["stop"]],
      reports: [true],
    },
    { why: "a second waiting does not re-arm the stall timer", steps: [["playing"], ["waiting"], ["advance", 2000], ["waiting"], ["advance", 1000]], reports: [true] },
    { why: "waiting before playing is ignored", steps: [["waiting"], ["advance", 3000], ["playing"], ["stop"]], reports: [false] },
    { why: "error before playing reports nothing", steps: [["advance", 1000], ["stop"], ["advance", 10000]], reports: [] },
    { why: "error after playing reports fine", steps: [["playing"], ["advance", 1000], ["stop"], ["advance", 10000]], reports: [false] },
    { why: "stop after a slow report adds nothing", steps: [["advance", 6000], ["stop"]], reports: [true] },
  ];

  for (const { why, steps, reports } of cases) {
    it(why, () => {
      const seen: boolean[] = [];
      const watch = new ClipWatch((slow) => seen.push(slow));
      for (const step of steps) {
        if (step[0] === "advance") vi.advanceTimersByTime(step[1]);
        else watch[step[0]]();
      }
      expect(seen).toEqual(reports);
    });
  }
});

describe("SlowNetworkLatch", () => {
  const cases = [
    { results: [false, true, false, true], latchesAt: 4 },
    { results: [true, false, false, false, true], latchesAt: null },
    { results: [true, true], latchesAt: 2 },
    { results: [true, false, false, true], latchesAt: 4 },
    { results: [false, false, false, false, false], latchesAt: null },
  ];

  for (const { results, latchesAt } of cases) {
    it(`${results.map((slow) => (slow ? "slow" : "fine")).join(", ")}: ${latchesAt ? `latches on report ${latchesAt}` : "does not latch"}`, () => {
      const latch = new SlowNetworkLatch();
      let latchedAt: number | null = null;
      results.forEach((slow, index) => {
        const before = latch.isLatched();
        latch.report(slow);
        if (!before && latch.isLatched()) latchedAt = index + 1;
      });
      expect(latchedAt).toBe(latchesAt);
    });
  }

  it("runs each listener once, in registration order, and ignores results after latching", () => {
    const latch = new SlowNetworkLatch();
    const calls: string[] = [];
    latch.onSlowNetwork(() => calls.push("first"));
    const removed = latch.onSlowNetwork(() => calls.push("removed"));
    latch.onSlowNetwork(() => calls.push("second"));
    removed();
    latch.report(true);
    latch.report(true);
    latch.report(true);
    latch.report(false);
    expect(calls).toEqual(["first", "second"]);
    expect(latch.isLatched()).toBe(true);
    expect(latch.recentResults()).toEqual([true, true]);
    const late = vi.fn();
    latch.onSlowNetwork(late);
    latch.report(true);
    expect(late).not.toHaveBeenCalled();
  });
});
