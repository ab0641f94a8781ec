import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { MediaItem } from "../bridge/types";
import { LocaleScope } from "../i18n/LocaleScope";
import { installFakeHost } from "../testing/fakeHost";
import { refusePixels } from "../testing/refusedPixels";
import { localPreviewMedia } from "../views/library/localPreview";
import { MediaPreview, type PreviewMedia } from "./MediaPreview";

function item(id: number, path: string, kind: "image" | "video" = "image"): MediaItem {
  return { id, path, kind, width: 1200, height: 800, durationMs: null, size: 700, modifiedAt: 1 };
}

function Preview({ media }: { media: PreviewMedia }) {
  return (
    <LocaleScope locale="en">
      <MediaPreview
        media={media}
        title={media.alt}
        meta=""
        position={1}
        count={2}
        hint=""
        hasPrev={false}
        hasNext
        onPrev={() => {}}
        onNext={() => {}}
        onClose={() => {}}
      />
    </LocaleScope>
  );
}

const failedLook = () => document.querySelector(".preview-failed");

beforeEach(() => {
  installFakeHost();
});

describe("MediaPreview of media that fails", () => {
  // Made once the host is installed: the media's address comes from it.
  const cases: { what: string; media: () => PreviewMedia; fail: (element: Element) => void }[] = [
    { what: "an unreadable picture", media: () => localPreviewMedia(item(1, "/pics/broken.webp")), fail: (image) => fireEvent.error(image) },
    { what: "an unreadable video", media: () => localPreviewMedia(item(1, "/clips/broken.mp4", "video")), fail: (video) => fireEvent.error(video) },
    {
      what: "a picture the engine loaded but that was cut short",
      media: () => ({ ...localPreviewMedia(item(1, "/pics/cut.jpg")), checkWhole: async () => false }),
      fail: (image) => fireEvent.load(image),
    },
  ];

  for (const c of cases) {
    it(`shows the tiles' failed look instead of the engine's box for ${c.what}, and the next item afresh`, async () => {
      const media = c.media();
      const view = render(<Preview media={media} />);
      const element = document.querySelector(".preview-media")!;
      expect(failedLook()).toBeNull();
      c.fail(element);
      await waitFor(() => expect(failedLook()).not.toBeNull());
      expect(document.querySelector(".preview-media")).toBeNull();
      // The file name is still what assistive technology hears; the picture is the image icon.
      expect(screen.getByRole("img", { name: media.alt }).querySelector("svg")).not.toBeNull();

      view.rerender(<Preview media={localPreviewMedia(item(2, "/pics/next.png"))} />);
      expect(failedLook()).toBeNull();
      expect(document.querySelector("img.preview-media")?.getAttribute("alt")).toBe("next.png");
    });
  }

  it("loads a checked picture whose pixels are refused again plainly: shown as it is, failed only when that fails too", async () => {
    let checks = 0;
    const checkWhole = async () => {
      checks++;
      return false;
    };
    const media = { ...localPreviewMedia(item(1, "/pics/sticker.jpg")), checkWhole };
    render(<Preview media={media} />);
    const plain = refusePixels(() => document.querySelector("img.preview-media")!);
    fireEvent.load(plain);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(checks).toBe(0);
    expect(failedLook()).toBeNull();
    expect(document.querySelector("img.preview-media")).toBe(plain);

    fireEvent.error(plain);
    await waitFor(() => expect(failedLook()).not.toBeNull());
  });

  it("keeps a whole picture, and checks only pictures without transparency, fetched so their pixels can be read", async () => {
    const checked = localPreviewMedia(item(1, "/pics/whole.JPG"));
    expect(checked.checkWhole).toBeDefined();
    expect(localPreviewMedia(item(1, "/pics/cutout.png")).checkWhole).toBeUndefined();

    let answer: (whole: boolean) => void = () => {};
    render(<Preview media={{ ...checked, checkWhole: () => new Promise<boolean>((resolve) => (answer = resolve)) }} />);
    const image = document.querySelector("img.preview-media")!;
    expect(image.getAttribute("crossorigin")).toBe("anonymous");
    fireEvent.load(image);
    answer(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(failedLook()).toBeNull();
    expect(document.querySelector("img.preview-media")).toBe(image);
  });
});
