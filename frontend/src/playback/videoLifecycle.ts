// Carries play, pause, source and release requests to a video element one at a time, and only while
// its media pipeline is settled. The engine's pipeline can deadlock its own main thread for good when
// it is flushed (a pause, a seek, an unload) while it is still prerolling, seeking (the start
// fragment, a loop) or starting to play. So every request is only recorded; the element is touched
// once it has its current frame, is not seeking and has no start under way, and then only with the
// last state asked for. An element that never settles is never touched again.

/** `HTMLMediaElement.HAVE_CURRENT_DATA`: the pipeline has prerolled its first frame. */
const haveCurrentData = 2;

/** Least time between two changes of one element, so a tile that flickers in and out of the chosen set does not toggle its pipeline on every decision. */
export const settleGapMs = 300;

/** Events after which a waiting request may go ahead. */
const settleEvents = ["loadeddata", "canplay", "seeked", "playing", "pause", "error"] as const;

export interface VideoLifecycle {
  /** The source the element should have; null releases its media and decoder. */
  setSource(url: string | null): void;
  setPlaying(playing: boolean): void;
  /**
   * The element leaves the page: its media is released once settled. Until then it waits in
   * `parking`, back in the document right after the page removed it, since the engine pauses a
   * detached element on its own.
   */
  retire(parking: () => HTMLElement): void;
}

class Lifecycle implements VideoLifecycle {
  private wantedSource: string | null = null;
  private attached: string | null = null;
  private wantPlay = false;
  private starting = false;
  private lastChange = Number.NEGATIVE_INFINITY;
  private timer: number | undefined;
  private queued = false;
  private retired = false;

  constructor(private readonly video: HTMLVideoElement) {
    for (const name of settleEvents) video.addEventListener(name, this.settle);
  }

  setSource(url: string | null): void {
    this.wantedSource = url;
    this.queue();
  }

  setPlaying(playing: boolean): void {
    this.wantPlay = playing;
    this.queue();
  }

  retire(parking: () => HTMLElement): void {
    this.wantedSource = null;
    this.wantPlay = false;
    this.retired = true;
    if (this.attached !== null && !this.settled()) {
      // The page takes the element out first (moving it now would pull it from under the page's
      // own removal); it goes back into the document before the engine's detach pause runs.
      queueMicrotask(() => {
        if (!this.video.isConnected && lifecycles.get(this.video) === this) {
          // Parked, it is no longer the page's tile video: its classes go, so neither the page's
          // styles nor its queries (how many clips play) count a video that may wait there for good.
          this.video.removeAttribute("class");
          parking().appendChild(this.video);
        }
      });
    }
    this.settle();
  }

  /** Requests made in one script task end in one change, the last one asked for. */
  private queue(): void {
    if (this.queued) return;
    this.queued = true;
    queueMicrotask(() => {
      this.queued = false;
      this.settle();
    });
  }

  private settled(): boolean {
    const video = this.video;
    if (video.error) return !this.starting;
    return !this.starting && !video.seeking && video.readyState >= haveCurrentData;
  }

  private readonly settle = (): void => {
    const video = this.video;
    if (this.attached !== this.wantedSource) {
      if (this.attached !== null) {
        if (!this.settled()) return;
        this.release();
      }
      if (this.wantedSource !== null) {
        video.src = this.wantedSource;
        this.attached = this.wantedSource;
        this.lastChange = performance.now();
      }
      return;
    }
    if (this.attached === null || !this.settled() || video.error) return;
    if (this.wantPlay === !video.paused) return;
    const wait = this.lastChange + settleGapMs - performance.now();
    if (wait > 0) {
      window.clearTimeout(this.timer);
      this.timer = window.setTimeout(this.settle, wait);
      return;
    }
    this.lastChange = performance.now();
    if (this.wantPlay) {
      this.starting = true;
      // A refused start is ignored: the tile keeps its first frame.
      video
        .play()
        .catch(() => {})
        .finally(() => {
          this.starting = false;
          this.settle();
        });
    } else {
      video.pause();
    }
  };

  /**
   * Drops the source and reloads, which stops the pipeline and frees the decoder in one step; an
   * explicit pause first would add a state change the teardown then races.
   */
  private release(): void {
    const video = this.video;
    window.clearTimeout(this.timer);
    video.removeAttribute("src");
    video.load();
    this.attached = null;
    this.lastChange = performance.now();
    if (this.retired) {
      for (const name of settleEvents) video.removeEventListener(name, this.settle);
      lifecycles.delete(video);
      if (video.parentElement?.dataset.videoParking !== undefined) video.remove();
    }
  }
}

const lifecycles = new WeakMap<HTMLVideoElement, Lifecycle>();

/** The one lifecycle of this element; every request for it goes through here. */
export function videoLifecycle(video: HTMLVideoElement): VideoLifecycle {
  let lifecycle = lifecycles.get(video);
  if (!lifecycle) {
    lifecycle = new Lifecycle(video);
    lifecycles.set(video, lifecycle);
  }
  return lifecycle;
}

let parkingLot: HTMLElement | null = null;

/** Where leaving elements wait for their release: in the document, unseen, catching nothing. */
export function videoParking(): HTMLElement {
  if (parkingLot?.isConnected) return parkingLot;
  parkingLot = document.createElement("div");
  parkingLot.dataset.videoParking = "";
  parkingLot.setAttribute("aria-hidden", "true");
  parkingLot.style.cssText = "position:fixed;left:-2px;top:-2px;width:1px;height:1px;overflow:hidden;opacity:0;pointer-events:none";
  document.body.appendChild(parkingLot);
  return parkingLot;
}
