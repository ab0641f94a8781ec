import { fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaItem } from "../../bridge/types";
import { LocaleScope } from "../../i18n/LocaleScope";
import { installFakeHost } from "../../testing/fakeHost";
import { refusePixels } from "../../testing/refusedPixels";
import { GridFlightContext } from "../../grid/gridFlight";
import { MediaTile } from "./MediaTile";

const SAMPLE_PIXELS = 64;

/** RGBA data of the shrunk picture whose first `opaquePixels` pixels were painted. */
function pixels(opaquePixels: number): Uint8ClampedArray {
  const data = new Uint8ClampedArray(SAMPLE_PIXELS * 4);
  for (let pixel = 0; pixel < opaquePixels; pixel++) data.set([90, 120, 150, 255], pixel * 4);
  return data;
}

/** RGBA data of the shrunk picture with the given alpha at each pixel (row by row, 8 to a row). */
function alphas(alpha: (x: number, y: number) => number): Uint8ClampedArray {
  const data = new Uint8ClampedArray(SAMPLE_PIXELS * 4);
  for (let pixel = 0; pixel < SAMPLE_PIXELS; pixel++) data.set([200, 40, 40, alpha(pixel % 8, Math.floor(pixel / 8))], pixel * 4);
  return data;
}

function item(path: string): MediaItem {
  return { id: 1, path, kind: "image", width: 1200, height: 800, durationMs: null, size: 700, modifiedAt: 1 };
}

const originalDecode = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, "decode");
const originalGetContext = HTMLCanvasElement.prototype.getContext;

beforeEach(() => {
  installFakeHost();
});

afterEach(() => {
  if (originalDecode) Object.defineProperty(HTMLImageElement.prototype, "decode", originalDecode);
  else delete (HTMLImageElement.prototype as Partial<HTMLImageElement>).decode;
  HTMLCanvasElement.prototype.getContext = originalGetContext;
});

describe("MediaTile picture check", () => {
  const cases: {
    what: string;
    path: string;
    decode: () => Promise<void>;
    read: () => Uint8ClampedArray;
    state: "ready" | "failed";
    checked: boolean;
    draws: boolean;
  }[] = [
    { what: "a whole JPEG", path: "/pics/whole.jpg", decode: async () => {}, read: () => pixels(64), state: "ready", checked: true, draws: true },
    { what: "a JPEG cut short, nothing painted", path: "/pics/cut.JPEG", decode: async () => {}, read: () => pixels(0), state: "failed", checked: true, draws: true },
    { what: "a JPEG with only its top rows painted", path: "/pics/top.jpe", decode: async () => {}, read: () => pixels(48), state: "failed", checked: true, draws: true },
    {
      what: "a JPEG the engine refuses to decode",
      path: "/pics/broken.jpg",
      decode: () => Promise.reject(new DOMException("bad", "EncodingError")),
      read: () => pixels(64),
      state: "failed",
      checked: true,
      draws: false,
    },
    {
      what: "a JPEG whose pixels may not be read: load is believed",
      path: "/pics/tainted.jpg",
      decode: async () => {},
      read: () => {
        throw new DOMException("tainted", "SecurityError");
      },
      state: "ready",
      checked: true,
      draws: true,
    },
    {
      what: "a JPEG cut across a shrunk row",
      path: "/pics/band.jpg",
      decode: async () => {},
      read: () => alphas((_, y) => (y < 5 ? 255 : y === 5 ? 96 : 0)),
      state: "failed",
      checked: true,
      draws: true,
    },
    // A PNG saved under a JPEG's name: the asset server recognises it and sends it as it is.
    {
      what: "a transparent PNG named .jpg: a round cut-out",
      path: "/pics/sticker.jpg",
      decode: async () => {},
      read: () => alphas((x, y) => ((x - 3.5) ** 2 + (y - 3.5) ** 2 < 9 ? 255 : 0)),
      state: "ready",
      checked: true,
      draws: true,
    },
    {
      what: "a transparent PNG named .jpg: a soft shadow under opaque rows",
      path: "/pics/shadow.jpg",
      decode: async () => {},
      read: () => alphas((x, y) => (y < 6 ? 255 : (y === 6 ? 120 : 40) + 4 * x)),
      state: "ready",
      checked: true,
      draws: true,
    },
    {
      what: "a transparent PNG named .jpg: transparent above, opaque below",
      path: "/pics/ground.jpg",
      decode: async () => {},
      read: () => alphas((_, y) => (y < 3 ? 0 : 255)),
      state: "ready",
      checked: true,
      draws: true,
    },
    { what: "a PNG, which may be transparent", path: "/pics/cutout.png", decode: async () => {}, read: () => pixels(0), state: "ready", checked: false, draws: false },
  ];

  for (const c of cases) {
    it(`shows ${c.state} for ${c.what}`, async () => {
      Object.defineProperty(HTMLImageElement.prototype, "decode", { configurable: true, writable: true, value: c.decode });
      const drawImage = vi.fn();
      const getImageData = vi.fn(() => ({ data: c.read() }));
      HTMLCanvasElement.prototype.getContext = vi.fn(() => ({ drawImage, getImageData })) as unknown as typeof originalGetContext;

      const { container } = render(
        <LocaleScope locale="en">
          <MediaTile item={item(c.path)} onOpen={() => {}} onMenu={() => {}} />
        </LocaleScope>,
      );
      const tile = container.querySelector(".media-tile")!;
      const image = container.querySelector("img")!;
      expect(image.getAttribute("crossorigin")).toBe(c.checked ? "anonymous" : null);
      expect(tile.classList.contains("is-loading")).toBe(true);

      fireEvent.load(image);
      await waitFor(() => expect(tile.classList.contains(`is-${c.state}`)).toBe(true));
      expect(container.querySelector(".media-tile-failed") !== null).toBe(c.state === "failed");
      expect(drawImage).toHaveBeenCalledTimes(c.draws ? 1 : 0);
    });
  }
});

describe("MediaTile picture whose pixels the asset server does not give", () => {
  // The server gives the pixels of JPEG content alone; a load that asks for another's fails.
  const cases: { what: string; plainLoad: "load" | "error"; state: "ready" | "failed" }[] = [
    { what: "a PNG named .jpg, transparent below: shown as it is", plainLoad: "load", state: "ready" },
    { what: "a file that loads neither way", plainLoad: "error", state: "failed" },
  ];
  for (const c of cases) {
    it(`loads it again without asking for its pixels and shows ${c.state} for ${c.what}`, async () => {
      const drawImage = vi.fn();
      HTMLCanvasElement.prototype.getContext = vi.fn(() => ({ drawImage, getImageData: () => ({ data: pixels(32) }) })) as unknown as typeof originalGetContext;
      const { container } = render(
        <LocaleScope locale="en">
          <MediaTile item={item("/pics/sticker.jpg")} onOpen={() => {}} onMenu={() => {}} />
        </LocaleScope>,
      );
      const tile = container.querySelector(".media-tile")!;
      const plain = refusePixels(() => container.querySelector("img")!);
      expect(tile.classList.contains("is-loading")).toBe(true);
      fireEvent[c.plainLoad](plain);
      await waitFor(() => expect(tile.classList.contains(`is-${c.state}`)).toBe(true));
      expect(drawImage).not.toHaveBeenCalled();
    });
  }
});

describe("MediaTile in a flung grid", () => {
  it("asks for its photo only once the grid rests, and keeps it when the grid is flung again", () => {
    const tile = (flying: boolean) => (
      <LocaleScope locale="en">
        <GridFlightContext.Provider value={flying}>
          <MediaTile item={item("/pics/a.jpg")} onOpen={() => {}} onMenu={() => {}} fit={384} />
        </GridFlightContext.Provider>
      </LocaleScope>
    );
    const view = render(tile(true));
    expect(view.container.querySelector("img")).toBeNull();
    view.rerender(tile(false));
    const image = view.container.querySelector("img");
    expect(image?.getAttribute("src")).toContain("fit=384");
    view.rerender(tile(true));
    expect(view.container.querySelector("img")).toBe(image);
  });
});
