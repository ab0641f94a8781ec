import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { CivitaiImage } from "../bridge/types";
import { LocaleScope } from "../i18n/LocaleScope";
import { scriptedVideo } from "../testing/scriptedVideo";
import { CivitaiTile } from "./CivitaiTile";
import { ClipPlayer } from "./ClipPlayer";

const video: CivitaiImage = {
  id: 7,
  url: "https://image.civitai.test/x/original=true/clip.mp4",
  blurHash: null,
  width: 1024,
  height: 1024,
  kind: "video",
  favorite: false,
};

function mount(item: CivitaiImage) {
  const actions = { onOpen: vi.fn(), onContextMenu: vi.fn(), onToggleFavorite: vi.fn() };
  const view = render(
    <LocaleScope locale="en">
      <CivitaiTile item={item} width={300} busy={false} watchNetwork={false} {...actions} />
    </LocaleScope>,
  );
  return { ...view, media: () => view.container.querySelector(".civitai-tile-media") };
}

describe("CivitaiTile", () => {
  it("falls back from the still frame to the first frame, then to Retry, which starts over with a fresh element", async () => {
    const tile = mount(video);
    const still = tile.media()!;
    expect(still.tagName).toBe("IMG");
    expect(still.getAttribute("src")).toMatch(/\/anim=false,transcode=true,width=\d+\/clip\.jpeg$/);
    fireEvent.error(still);
    const frame = tile.media()!;
    expect(frame.tagName).toBe("VIDEO");
    // The source is given once the requests of the current task are in.
    await Promise.resolve();
    expect((frame as HTMLVideoElement).src).toBe(`${video.url}#t=0.1`);
    fireEvent.error(frame);
    expect(tile.media()).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    const again = tile.media()!;
    expect(again.tagName).toBe("IMG");
    expect(again).not.toBe(still);
  });

  it("sends a video without a rendition segment straight to the first frame, and a failed image to Retry", () => {
    expect(mount({ ...video, url: "https://h.test/clip.mp4" }).media()!.tagName).toBe("VIDEO");
    const image = mount({ ...video, id: 8, kind: "image", url: "https://h.test/original=true/a.png" });
    const img = image.container.querySelector("img.civitai-tile-media")!;
    expect(img.getAttribute("src")).toMatch(/^https:\/\/h\.test\/width=\d+\/a\.png$/);
    fireEvent.error(img);
    expect(image.container.querySelector(".civitai-tile-failed")).not.toBeNull();
  });

  // The engine paints the first frame until the start fragment's seek lands, and stretched until it
  // knows the clip's size.
  it("shows a video's first frame, and fades a clip in, only once the engine paints its frame as it is", () => {
    const tile = mount({ ...video, url: "https://h.test/clip.mp4" });
    const frame = scriptedVideo(tile.media() as HTMLVideoElement);
    Object.assign(frame.state, { readyState: 4, seeking: true, videoWidth: 1024, videoHeight: 1024 });
    act(() => void frame.fire("loadeddata"));
    expect(tile.container.querySelector(".civitai-tile.is-ready")).toBeNull();
    frame.state.seeking = false;
    act(() => void frame.fire("seeked"));
    expect(tile.container.querySelector(".civitai-tile.is-ready")).not.toBeNull();

    const player = render(<ClipPlayer src="https://h.test/clip.mp4" watchNetwork={false} />);
    const clip = scriptedVideo(player.container.querySelector("video")!);
    Object.assign(clip.state, { readyState: 4, paused: false });
    act(() => void clip.fire("playing"));
    expect(clip.video.classList.contains("is-playing")).toBe(false);
    Object.assign(clip.state, { videoWidth: 1024, videoHeight: 1024 });
    act(() => void clip.fire("resize"));
    expect(clip.video.classList.contains("is-playing")).toBe(true);
  });
});
