import { act, render, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { CivitaiImage, MediaItem } from "../bridge/types";
import { CivitaiTile } from "../civitai/CivitaiTile";
import { LocaleScope } from "../i18n/LocaleScope";
import { PlaybackScope } from "../playback/PlaybackScope";
import { installFakeHost, stubMatchMedia } from "../testing/fakeHost";
import { TestIntersectionObserver } from "../testing/observers";
import { scriptedVideo, settle } from "../testing/scriptedVideo";
import { MediaTile } from "./library/MediaTile";

// In "hover" the clip under the pointer plays, wherever on its tile the pointer is: the scrim,
// badge and buttons that lie over the media are part of the tile.

const libraryClip: MediaItem = { id: 1, path: "/clips/a.mp4", kind: "video", width: 640, height: 360, durationMs: 4000, size: 700, modifiedAt: 1 };
const civitaiClip: CivitaiImage = {
  id: 7,
  url: "https://image.civitai.test/x/original=true/clip.mp4",
  blurHash: null,
  width: 1024,
  height: 576,
  kind: "video",
  favorite: false,
};

/** The tile in a scope that plays on hover, shown wholly in view. */
function renderInView(tile: ReactNode) {
  const view = render(
    <LocaleScope locale="en">
      <PlaybackScope mode="hover" limit={3} paused={false}>
        {tile}
      </PlaybackScope>
    </LocaleScope>,
  );
  act(() => TestIntersectionObserver.showAll());
  return view;
}

beforeEach(() => {
  installFakeHost();
  stubMatchMedia();
});

afterEach(() => {
  delete window.__QUORVANE_HOST__;
});

describe("a library clip tile playing on hover", () => {
  it.each([
    ["its name on the scrim", ".media-tile-name"],
    ["its badge", ".media-tile-badge"],
    ["its video", "video"],
  ])("plays under the pointer over %s and pauses once the pointer leaves the tile", async (_, part) => {
    const user = userEvent.setup();
    const { container } = renderInView(<MediaTile item={libraryClip} onOpen={() => {}} onMenu={() => {}} />);
    const clip = scriptedVideo(container.querySelector("video")!);
    await settle();
    Object.assign(clip.state, { videoWidth: 640, videoHeight: 360 });
    clip.prerolled();
    await user.hover(container.querySelector(part)!);
    await waitFor(() => expect(clip.calls).toContain("play"));
    await clip.started();
    await user.unhover(container.querySelector(part)!);
    await waitFor(() => expect(clip.calls.at(-1)).toBe("pause"));
  });
});

describe("a Civitai clip tile playing on hover", () => {
  it.each([
    ["its favourite button", ".civitai-tile-favorite"],
    ["its still frame", "img"],
  ])("plays its clip under the pointer over %s and drops it once the pointer leaves the tile", async (_, part) => {
    const user = userEvent.setup();
    const { container } = renderInView(
      <CivitaiTile item={civitaiClip} width={300} busy={false} watchNetwork={false} onOpen={() => {}} onContextMenu={() => {}} onToggleFavorite={() => {}} />,
    );
    const clip = () => container.querySelector(".civitai-clip");
    await user.hover(container.querySelector(part)!);
    await waitFor(() => expect(clip()).not.toBeNull());
    await user.unhover(container.querySelector(part)!);
    await waitFor(() => expect(clip()).toBeNull());
  });
});
