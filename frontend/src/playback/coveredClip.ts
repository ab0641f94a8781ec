import { useEffect, useRef, useState } from "react";
import { clipSource, pipelineStep, releaseAfterMs } from "./clipPipeline";
import { drawCover } from "./drawCover";
import { playbackResting } from "./PlaybackScope";

/** After these the video shows a still frame that may become its cover. */
const stillEvents = ["loadeddata", "canplay", "seeked", "pause"] as const;
/** How often a clip that has no cover yet looks for a still frame again. */
const coverRetryMs = 1000;

export interface CoveredClip {
  /** The source to attach now (see `attachVideoSource`); null while the clip is only a cover. */
  source: string | null;
  /** The cover canvas is shown over the video: the clip has no pipeline, or has not played since it loaded. */
  coverShown: boolean;
}

/**
 * A grid clip that holds its media pipeline only while it needs it: to give its first frame, to
 * play, or for a short while after it stops (see `pipelineStep`). Its last still frame is drawn
 * into `canvas`, which stands in for the video while the pipeline is gone and until the video
 * plays again; the pipeline loads again at that frame (see `clipSource`). `url` is the clip's
 * own, without a start fragment.
 */
export function useCoveredClip(video: HTMLVideoElement | null, canvas: HTMLCanvasElement | null, url: string, playing: boolean): CoveredClip {
  const resting = playbackResting();
  const [holding, setHolding] = useState(true);
  const [covered, setCovered] = useState(false);
  const [presenting, setPresenting] = useState(false);
  /** The time of the frame drawn last; when the pipeline goes, the clip's next load starts there. */
  const stillAt = useRef<number | null>(null);
  const [resumeAt, setResumeAt] = useState<number | null>(null);
  const step = pipelineStep({ holding, playing, resting, covered });
  useEffect(() => {
    if (step === "load") setHolding(true);
    if (step !== "release") return;
    const timer = window.setTimeout(() => {
      // Taken only as the source goes: a new start while the clip holds its source would reload it.
      setResumeAt(stillAt.current);
      setHolding(false);
    }, releaseAfterMs);
    return () => window.clearTimeout(timer);
  }, [step]);
  useEffect(() => {
    if (!holding) {
      setPresenting(false);
      return;
    }
    if (!video || !canvas) return;
    // Only a paused video that is not seeking is drawn: its frame stays put, and a playing
    // pipeline's frames are never waited for on this thread.
    const draw = () => {
      if (video.paused && !video.seeking && drawCover(video, canvas)) {
        stillAt.current = video.currentTime;
        setCovered(true);
      }
    };
    const onPlaying = () => setPresenting(true);
    for (const name of stillEvents) video.addEventListener(name, draw);
    video.addEventListener("playing", onPlaying);
    // The engine may end the start fragment's seek without another event a still waits for.
    const retry = covered ? undefined : window.setInterval(draw, coverRetryMs);
    return () => {
      for (const name of stillEvents) video.removeEventListener(name, draw);
      video.removeEventListener("playing", onPlaying);
      window.clearInterval(retry);
    };
  }, [video, canvas, holding, covered]);
  return { source: holding ? clipSource(url, resumeAt) : null, coverShown: covered && !(holding && presenting) };
}
