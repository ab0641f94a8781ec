// What a grid clip does with its media pipeline. A paused pipeline keeps its decoder's frames and
// buffers, tens of MiB for a large clip however small its tile, so a screenful of paused clips
// held gigabytes. A clip the scheduler leaves out therefore shows a still cover (its frame, drawn
// once into a small canvas) and lets its pipeline go; chosen to play, it loads again at that frame.

import { firstFrameSeconds, startAtUrl } from "../preview/firstFrameUrl";

/**
 * How long a covered clip that was left out keeps its pipeline: one that drops out of the chosen
 * set and comes back soon (the pointer passing over it, a small scroll) does not reload its media.
 */
export const releaseAfterMs = 2000;

export interface ClipPipelineState {
  /** The clip's video has its source now. */
  holding: boolean;
  /** The scheduler's last word: it plays. */
  playing: boolean;
  /**
   * Its scope rests (a preview over the grid, a hidden window): every clip is paused for a while
   * and the ones that played start again afterwards, so clips keep what they hold.
   */
  resting: boolean;
  /** A still of the clip is drawn, to be shown without its pipeline. */
  covered: boolean;
}

/**
 * "load": the clip needs its pipeline, to play or to give its first frame for the cover;
 * "release": it is left out and covered, so its pipeline may go (after `releaseAfterMs`);
 * "keep": nothing changes.
 */
export function pipelineStep({ holding, playing, resting, covered }: ClipPipelineState): "load" | "keep" | "release" {
  if (!holding) return playing || !covered ? "load" : "keep";
  return covered && !playing && !resting ? "release" : "keep";
}

/**
 * The source a clip loads: at the frame its still shows (`stillAt`, in seconds; null before it has
 * one), so a clip chosen again goes on from where it paused, as a paused video would. The start
 * fragment is applied by the engine while the pipeline prerolls, before anything else touches it,
 * which a seek after loading would not be; a clip without a still loads at its first frame.
 */
export function clipSource(url: string, stillAt: number | null): string {
  return startAtUrl(url, stillAt !== null && stillAt > firstFrameSeconds ? stillAt : firstFrameSeconds);
}
