import { useEffect, useRef, useState, type WheelEvent } from "react";
import type { MediaItem } from "../../bridge/types";
import { aspectOf } from "../../grid/masonry";
import { pictureFit } from "../../grid/pictureFit";
import { assetUrl } from "../../host/host";
import { fileName } from "../../i18n/format";
import { onDriftFrame } from "./driftClock";
import { DriftTrack, driftSpeed, frameStep, type DriftTile } from "./driftTrack";

export interface DriftColumnProps {
  index: number;
  width: number;
  height: number;
  gap: number;
  radius: number;
  interactive: boolean;
  paused: boolean;
  next: () => MediaItem | undefined;
  onOpen: (item: MediaItem) => void;
}

export const wheelPauseMs = 1400;
const itemAspect = (item: MediaItem) => aspectOf(item.width, item.height);

// Motion is written to the track element on every drift step (see `onDriftFrame`); React renders
// only when `fill` changes the set of tiles. The track is a plain 2D transform, not a layer of its
// own: every step moves every column, so the whole window is drawn anew either way, and without a
// GPU compositing a layer per column costs more than painting them into one.
export function DriftColumn({ index, width, height, gap, radius, interactive, paused, next, onOpen }: DriftColumnProps) {
  const trackElement = useRef<HTMLDivElement>(null);
  const track = useRef<DriftTrack | null>(null);
  const pausedNow = useRef(paused);
  pausedNow.current = paused;
  const pauseUntil = useRef(0);
  const [tiles, setTiles] = useState<DriftTile[]>([]);

  useEffect(() => {
    const current = new DriftTrack(width, gap, itemAspect, next);
    track.current = current;
    const direction = index % 2 === 0 ? 1 : -1;
    const speed = driftSpeed(index, width);
    const overscan = Math.max(0.5 * height, 400);
    // The first frame only sets the clock: frame time stamps need not share performance.now()'s origin.
    let lastFrame: number | null = null;
    const step = (now: number) => {
      const seconds = lastFrame === null ? 0 : frameStep(now, lastFrame);
      lastFrame = now;
      if (!pausedNow.current && performance.now() >= pauseUntil.current) current.offset += direction * speed * seconds;
      if (trackElement.current) trackElement.current.style.transform = `translateY(${-current.offset}px)`;
      if (current.fill(height, overscan)) setTiles(current.tiles.slice());
    };
    if (current.fill(height, overscan)) setTiles(current.tiles.slice());
    else setTiles([]);
    return onDriftFrame(step);
  }, [index, width, height, gap, next]);

  const onWheel = interactive
    ? (event: WheelEvent) => {
        const current = track.current;
        if (!current) return;
        current.offset += event.deltaY;
        pauseUntil.current = performance.now() + wheelPauseMs;
      }
    : undefined;

  return (
    <div className="drift-column" style={{ width, height }} onWheel={onWheel} data-column={index}>
      <div ref={trackElement} className="drift-track">
        {tiles.map((tile) => {
          const style = { transform: `translateY(${tile.y}px)`, height: tile.height, borderRadius: radius };
          const fit = pictureFit({ width, height: tile.height }, tile.item.width, tile.item.height, window.devicePixelRatio);
          const image = <img src={assetUrl(tile.item.path, fit)} alt="" decoding="async" draggable={false} />;
          return interactive ? (
            <button key={tile.key} type="button" className="drift-tile" style={style} aria-label={fileName(tile.item.path)} onClick={() => onOpen(tile.item)}>
              {image}
            </button>
          ) : (
            <div key={tile.key} className="drift-tile" style={style}>
              {image}
            </div>
          );
        })}
      </div>
    </div>
  );
}
