// One frame source for every drifting column, stepping at most once every `driftFrameMs`. Without
// GPU compositing every step repaints the window in the web process and copies it again in the
// native one, so a step per display frame costs a core. The drift is slow (tens of pixels a second):
// a step every 40 ms moves a column by under two pixels. All columns move in the same frame, so one
// step is one repaint.

export const driftFrameMs = 40;

type Step = (now: number) => void;

const steps = new Set<Step>();
let frame = 0;
let timer = 0;

function run(now: number) {
  frame = 0;
  for (const step of [...steps]) step(now);
  schedule();
}

function schedule() {
  if (steps.size === 0 || frame !== 0 || timer !== 0) return;
  // Wait on a timer, then take the next display frame: nothing runs on the frames in between.
  timer = window.setTimeout(() => {
    timer = 0;
    if (steps.size > 0) frame = requestAnimationFrame(run);
  }, driftFrameMs);
}

/** Calls `step` with the frame's time stamp on every drift step until the returned function is called. */
export function onDriftFrame(step: Step): () => void {
  steps.add(step);
  if (frame === 0 && timer === 0) frame = requestAnimationFrame(run);
  return () => {
    steps.delete(step);
    if (steps.size > 0) return;
    if (frame !== 0) cancelAnimationFrame(frame);
    window.clearTimeout(timer);
    frame = 0;
    timer = 0;
  };
}
