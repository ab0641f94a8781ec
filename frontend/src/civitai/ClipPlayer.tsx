import { useEffect, useState } from "react";
import { useFrameShown } from "../playback/frameShown";
import { useAttachVideoSource, useFollowPlayback } from "../playback/PlaybackScope";
import { useClipWatch } from "./slowNetwork";

/** The muted clip over a video tile while the scheduler lets it play; a failed clip just goes away. */
export function ClipPlayer({ src, watchNetwork }: { src: string; watchNetwork: boolean }) {
  const [video, setVideo] = useState<HTMLVideoElement | null>(null);
  const [playing, setPlaying] = useState(false);
  const [failed, setFailed] = useState(false);
  const watch = useClipWatch(watchNetwork && !failed);
  // Until the engine knows the clip's size it paints its frames stretched: the still stays until then.
  const framed = useFrameShown(video);
  useAttachVideoSource(failed ? null : video, src);
  // It plays by itself (autoplay); the lifecycle must not take it for a paused clip.
  useFollowPlayback(failed ? null : video, true);
  useEffect(() => {
    // The muted property, not the attribute, is what lets the engine start the clip by itself.
    if (video) video.muted = true;
  }, [video]);
  if (failed) return null;
  return (
    <video
      ref={setVideo}
      className={`grid-tile-media civitai-clip${playing && framed ? " is-playing" : ""}`}
      autoPlay
      muted
      loop
      playsInline
      preload="auto"
      tabIndex={-1}
      aria-hidden="true"
      onPlaying={() => {
        setPlaying(true);
        watch.onPlaying();
      }}
      onWaiting={watch.onWaiting}
      onError={() => {
        watch.onError();
        setFailed(true);
      }}
    />
  );
}
