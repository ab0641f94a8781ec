import { vi } from "vitest";

/**
 * A video element whose pipeline state the test sets: ready state, seeking, paused, error, the
 * playback position and the clip's size are what the engine would report; play, pause and load
 * are recorded.
 */
export function scriptedVideo(video: HTMLVideoElement = document.createElement("video")) {
  const state = { readyState: 0, seeking: false, paused: true, error: null as MediaError | null, currentTime: 0, videoWidth: 0, videoHeight: 0 };
  for (const key of Object.keys(state) as (keyof typeof state)[]) {
    Object.defineProperty(video, key, { get: () => state[key] });
  }
  let finishStart: (() => void) | null = null;
  const calls: string[] = [];
  video.play = vi.fn(() => {
    calls.push("play");
    return new Promise<void>((resolve) => {
      finishStart = () => {
        state.paused = false;
        resolve();
      };
    });
  });
  video.pause = vi.fn(() => {
    calls.push("pause");
    state.paused = true;
  });
  video.load = vi.fn(() => {
    calls.push(`load ${video.getAttribute("src") ?? "none"}`);
    state.readyState = 0;
  });
  const fire = (name: string) => video.dispatchEvent(new Event(name));
  return {
    video,
    state,
    calls,
    fire,
    /** The pipeline has prerolled its first frame. */
    prerolled() {
      state.readyState = 2;
      fire("loadeddata");
    },
    async started() {
      finishStart?.();
      finishStart = null;
      await settle();
    },
  };
}

/** Lets queued requests and promise reactions run. */
export async function settle() {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

