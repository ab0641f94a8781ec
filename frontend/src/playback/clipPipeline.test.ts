import { describe, expect, it } from "vitest";
import { clipSource, pipelineStep, type ClipPipelineState } from "./clipPipeline";

describe("pipelineStep", () => {
  const cases: { name: string; state: ClipPipelineState; want: ReturnType<typeof pipelineStep> }[] = [
    { name: "a new clip loads for its first frame", state: { holding: false, playing: false, resting: false, covered: false }, want: "load" },
    { name: "a new clip loads though the scope rests", state: { holding: false, playing: false, resting: true, covered: false }, want: "load" },
    { name: "a loaded clip waits for its cover before letting go", state: { holding: true, playing: false, resting: false, covered: false }, want: "keep" },
    { name: "a covered clip left out lets its pipeline go", state: { holding: true, playing: false, resting: false, covered: true }, want: "release" },
    { name: "a playing clip keeps its pipeline", state: { holding: true, playing: true, resting: false, covered: true }, want: "keep" },
    { name: "a clip paused while its scope rests keeps its pipeline", state: { holding: true, playing: false, resting: true, covered: true }, want: "keep" },
    { name: "a released clip stays released while left out", state: { holding: false, playing: false, resting: false, covered: true }, want: "keep" },
    { name: "a released clip stays released while its scope rests", state: { holding: false, playing: false, resting: true, covered: true }, want: "keep" },
    { name: "a released clip chosen to play loads again", state: { holding: false, playing: true, resting: false, covered: true }, want: "load" },
  ];
  for (const c of cases) {
    it(c.name, () => expect(pipelineStep(c.state)).toBe(c.want));
  }
});

describe("clipSource", () => {
  const url = "http://127.0.0.1:4000/secret/v/clip%20%232.mp4";
  const cases: { name: string; stillAt: number | null; want: string }[] = [
    { name: "a clip without a still loads at its first frame", stillAt: null, want: "#t=0.1" },
    { name: "a clip whose still is its first frame loads there again", stillAt: 0.1, want: "#t=0.1" },
    { name: "a clip that paused goes on from the frame its still shows", stillAt: 7.458333, want: "#t=7.458333" },
    { name: "a clip that paused before its first frame's time loads at its first frame", stillAt: 0, want: "#t=0.1" },
    { name: "a position the engine could not tell loads the first frame", stillAt: Number.NaN, want: "#t=0.1" },
  ];
  for (const c of cases) {
    it(c.name, () => expect(clipSource(url, c.stillAt)).toBe(url + c.want));
  }
});
