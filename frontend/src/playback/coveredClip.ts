import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { clipSource, pipelineStep, releaseAfterMs } from "./clipPipeline";
import { copyCover, drawCover } from "./drawCover";
import { showsFrame, useFrameShown } from "./frameShown";
import { keepStill, takeStill } from "./keptStills";
import { usePlaybackResting } from "./PlaybackScope";

/** After these the video shows a still frame that may become its cover. */
const stillEvents = ["loadeddata", "canplay", "seeked", "resize", "pause"] as const;

export interface CoveredClip {
  /** The source to attach now (see `useAttachVideoSource`); null while the clip is only a cover. */
  source: string | null;
  /**
   * The cover canvas is shown over the video: the clip has no pipeline, or has not played its
   * frame as it is since it loaded.
   */
  coverShown: boolean;
  /** The tile shows the clip: its still, or its video's frame as it is. */
  shown: boolean;
  /**
   * The clip may start: its video shows its frame as it is, which has become its still. A clip
   * that played from its first load on would otherwise have no still to leave when its tile goes.
   */
  startable: boolean;
}

/** A clip: its own URL, without a start fragment, and what names its file and version among kept stills. */
export interface ClipIdentity {
  url: string;
  key: string;
}

/**
 * A grid clip that holds its media pipeline only while it needs it: to give its first frame, to
 * play, or for a short while after it stops (see `pipelineStep`). Its last still frame is drawn
 * into `canvas`, which stands in for the video while the pipeline is gone and until the video
 * plays its frame again; the pipeline loads again at that frame (see `clipSource`). When the tile
 * goes, its still is kept (see `keptStills`), and a tile of the same clip that comes back starts
 * with it, without loading.
 */
export function useCoveredClip(video: HTMLVideoElement | null, canvas: HTMLCanvasElement | null, clip: ClipIdentity, playing: boolean): CoveredClip {
  const resting = usePlaybackResting();
  const [kept] = useState(() => takeStill(clip.key));
  const [holding, setHolding] = useState(kept === null);
  const [covered, setCovered] = useState(kept !== null);
  const [presenting, setPresenting] = useState(false);
  const framed = useFrameShown(video);
  /** The time of the still drawn last; when the pipeline goes, the clip's next load starts there. */
  const stillAt = useRef<number | null>(kept?.at ?? null);
  const [resumeAt, setResumeAt] = useState<number | null>(kept?.at ?? null);
  const step = pipelineStep({ holding, playing, resting, covered });
  // Before the tile is first painted: a returning clip shows its still from the start.
  useLayoutEffect(() => {
    if (!kept || !canvas || copyCover(kept.canvas, canvas)) return;
    stillAt.current = null;
    setResumeAt(null);
    setCovered(false);
    setHolding(true);
  }, [kept, canvas]);
  useEffect(() => {
    if (!canvas) return;
    const key = clip.key;
    return () => {
      if (stillAt.current !== null) keepStill(key, canvas, stillAt.current);
    };
  }, [canvas, clip.key]);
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
    // Only a paused video whose frame is shown as it is is drawn: its frame stays put, and a
    // playing pipeline's frames are never waited for on this thread. A frame drawn already is not
    // drawn again.
    const draw = () => {
      if (video.paused && showsFrame(video) && video.currentTime !== stillAt.current && drawCover(video, canvas)) {
        stillAt.current = video.currentTime;
        setCovered(true);
      }
    };
    const onPlaying = () => setPresenting(true);
    for (const name of stillEvents) video.addEventListener(name, draw);
    video.addEventListener("playing", onPlaying);
    // The engine may show the frame without another event a still waits for.
    if (framed) draw();
    return () => {
      for (const name of stillEvents) video.removeEventListener(name, draw);
      video.removeEventListener("playing", onPlaying);
    };
  }, [video, canvas, holding, framed]);
  return {
    source: holding ? clipSource(clip.url, resumeAt) : null,
    coverShown: covered && !(holding && presenting && framed),
    shown: covered || framed,
    startable: framed,
  };
}
