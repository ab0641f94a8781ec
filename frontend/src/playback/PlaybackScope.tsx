import { createContext, useContext, useEffect, useLayoutEffect, useState, type ReactNode } from "react";
import type { VideoPlayback } from "../bridge/types";
import { useWatchCovered } from "../bridge/watch";
import { useDocumentVisible, useReducedMotion } from "../ui/signals";
import { PlaybackScheduler } from "./PlaybackScheduler";
import { videoLifecycle, videoParking } from "./videoLifecycle";

const SchedulerContext = createContext<PlaybackScheduler | null>(null);
/** The scope holds every video paused for a while (a preview over it, a hidden page). */
const RestingContext = createContext(false);

export interface PlaybackScopeProps {
  mode: VideoPlayback;
  limit: number;
  paused: boolean;
  children?: ReactNode;
}

/**
 * One scheduler for the videos inside; reduced motion turns autoplay into hover, a hidden page pauses
 * all, and so does a window that another covers whole (the clips are paused, not released, and play
 * again by the same rules once any of the window shows).
 */
export function PlaybackScope({ mode, limit, paused, children }: PlaybackScopeProps) {
  const [scheduler, setScheduler] = useState<PlaybackScheduler | null>(null);
  const reduced = useReducedMotion();
  // Both are hooks: each is called at every render, never behind the other's answer.
  const covered = useWatchCovered();
  const visible = useDocumentVisible() && !covered;
  const resting = paused || !visible;
  useEffect(() => {
    const made = new PlaybackScheduler();
    setScheduler(made);
    return () => made.dispose();
  }, []);
  useEffect(() => {
    scheduler?.setOptions({ mode: reduced && mode === "autoplay" ? "hover" : mode, limit, paused: resting });
  }, [scheduler, mode, limit, resting, reduced]);
  return (
    <SchedulerContext.Provider value={scheduler}>
      <RestingContext.Provider value={resting}>{children}</RestingContext.Provider>
    </SchedulerContext.Provider>
  );
}

/** Whether the nearest scope holds its videos paused for now; they play again by its rules afterwards. */
export function usePlaybackResting(): boolean {
  return useContext(RestingContext);
}

/** Whether the element should play: registered with the nearest scope while it exists and `enabled` holds. */
export function usePlaybackSlot(element: Element | null, enabled: boolean): boolean {
  const scheduler = useContext(SchedulerContext);
  const [playing, setPlaying] = useState(false);
  useEffect(() => {
    if (!scheduler || !element || !enabled) return;
    setPlaying(false);
    return scheduler.register(element, setPlaying);
  }, [scheduler, element, enabled]);
  return enabled && playing;
}

/**
 * Gives the video its source while a URL is given. When the URL changes or the tile ends the
 * element's source is removed and the element reloaded, which releases the media and its decoder;
 * both wait until the element's pipeline has settled (see `videoLifecycle`).
 */
export function useAttachVideoSource(video: HTMLVideoElement | null, url: string | null): void {
  useEffect(() => {
    if (!video || url === null) return;
    const lifecycle = videoLifecycle(video);
    lifecycle.setSource(url);
    return () => lifecycle.setSource(null);
  }, [video, url]);
  // A layout effect's clean-up runs while the element is still in the document, before the engine
  // would pause it for being detached.
  useLayoutEffect(() => {
    if (!video) return;
    return () => videoLifecycle(video).retire(videoParking);
  }, [video]);
}

/** Plays the video while `playing` holds and pauses it otherwise, as its lifecycle allows. */
export function useFollowPlayback(video: HTMLVideoElement | null, playing: boolean): void {
  useEffect(() => {
    if (video) videoLifecycle(video).setPlaying(playing);
  }, [video, playing]);
}
