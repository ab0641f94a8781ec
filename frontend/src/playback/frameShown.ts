// What the engine paints of a video that has just loaded is not yet the clip as it is. It paints
// the first frame while the start fragment's seek is still under way, and it learns the clip's size
// only after its first frame (seconds later on a loaded machine), painting that frame until then
// stretched over the 300 × 150 box a video of unknown size has. A tile shows its video only once
// both are past.
import { useEffect, useState } from "react";

/** `HTMLMediaElement.HAVE_CURRENT_DATA`: the pipeline has its current frame. */
const haveCurrentData = 2;

/** After these the video may show its frame at its own size. */
const frameEvents = ["loadeddata", "seeked", "resize", "canplay", "playing"] as const;
/** After these the video has a new source, or none: its frame is gone. */
const resetEvents = ["loadstart", "emptied"] as const;
/** How often a video that has a source but whose frame is not shown yet looks again (the engine may end a seek without an event). */
const frameRetryMs = 1000;

/** The video shows the frame at its position, drawn at the clip's own width and height. */
export function showsFrame(video: HTMLVideoElement): boolean {
  return video.readyState >= haveCurrentData && !video.seeking && video.videoWidth > 0 && video.videoHeight > 0;
}

/**
 * Whether the video has shown its frame as it is since it got its current source. Once true it
 * stays so until the source changes or goes: a looping clip's seek back to its start does not
 * hide it.
 */
export function useFrameShown(video: HTMLVideoElement | null): boolean {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!video) return;
    let retry: number | undefined;
    const set = (value: boolean) => {
      setShown(value);
      window.clearInterval(retry);
      retry = !value && video.hasAttribute("src") ? window.setInterval(check, frameRetryMs) : undefined;
    };
    let latched = false;
    const check = () => {
      if (latched || !showsFrame(video)) return;
      latched = true;
      set(true);
    };
    const reset = () => {
      latched = false;
      set(false);
      check();
    };
    reset();
    for (const name of frameEvents) video.addEventListener(name, check);
    for (const name of resetEvents) video.addEventListener(name, reset);
    return () => {
      for (const name of frameEvents) video.removeEventListener(name, check);
      for (const name of resetEvents) video.removeEventListener(name, reset);
      window.clearInterval(retry);
    };
  }, [video]);
  return shown;
}
