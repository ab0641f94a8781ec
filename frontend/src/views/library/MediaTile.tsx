import { memo, useEffect, useState, type MouseEvent } from "react";
import type { MediaItem } from "../../bridge/types";
import { assetUrl } from "../../host/host";
import { fileName, formatDuration } from "../../i18n/format";
import { useTexts } from "../../i18n/LocaleScope";
import { useGridFlight } from "../../grid/gridFlight";
import { useCoveredClip } from "../../playback/coveredClip";
import { useAttachVideoSource, useFollowPlayback, usePlaybackSlot } from "../../playback/PlaybackScope";
import { Icon } from "../../ui/Icon";
import { decodedWhole, hasNoTransparency } from "./decodedWhole";
import "../../grid/GridTile.css";
import "./MediaTile.css";

export interface MediaTileProps {
  item: MediaItem;
  onOpen: (item: MediaItem) => void;
  onMenu: (item: MediaItem, x: number, y: number) => void;
  /** The longer side a picture needs in this tile (`pictureFit`); undefined loads the original. */
  fit?: number | undefined;
}

type LoadState = "loading" | "ready" | "failed";

/** `tile` is the tile's button: the pointer counts anywhere on it, also over the badge and the scrim that lie over the video. */
function TileVideo({ item, tile, onState }: { item: MediaItem; tile: HTMLElement | null; onState: (state: LoadState) => void }) {
  const [video, setVideo] = useState<HTMLVideoElement | null>(null);
  const [cover, setCover] = useState<HTMLCanvasElement | null>(null);
  const playing = usePlaybackSlot(tile, true);
  // A clip left out of the playing set shows a still instead of holding a paused pipeline. Its
  // still outlives the tile: another version of the file has another key.
  const clip = useCoveredClip(video, cover, { url: assetUrl(item.path), key: `${item.modifiedAt}:${item.size}:${item.path}` }, playing);
  useAttachVideoSource(video, clip.source);
  useEffect(() => {
    // The muted property, not the attribute, is what lets the engine start the video by itself.
    if (video) video.muted = true;
  }, [video]);
  useEffect(() => {
    if (clip.shown) onState("ready");
  }, [clip.shown, onState]);
  useFollowPlayback(video, playing && clip.startable);
  return (
    <>
      <video
        ref={setVideo}
        className="grid-tile-media media-tile-media"
        muted
        loop
        playsInline
        preload="metadata"
        tabIndex={-1}
        onError={() => onState("failed")}
      />
      <canvas ref={setCover} className={`media-tile-cover${clip.coverShown ? " is-shown" : ""}`} aria-hidden="true" />
    </>
  );
}

export const MediaTile = memo(function MediaTile({ item, onOpen, onMenu, fit }: MediaTileProps) {
  const t = useTexts();
  const [state, setState] = useState<LoadState>("loading");
  const [tile, setTile] = useState<HTMLButtonElement | null>(null);
  // A photo is asked for once the grid rests with the tile in it; once asked for, it stays.
  const flying = useGridFlight();
  const [wanted, setWanted] = useState(!flying);
  if (!wanted && !flying) setWanted(true);
  const name = fileName(item.path);
  // Only such pictures are checked, and only they are fetched in CORS mode: reading their pixels
  // needs the asset server's leave, the rest need not ask for it.
  const checked = item.kind === "image" && hasNoTransparency(item.path);
  // The server refused the pixels (the content is no JPEG, whatever its name): loaded again plainly.
  const [plain, setPlain] = useState(false);
  const reads = checked && !plain;
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault();
    onMenu(item, event.clientX, event.clientY);
  };
  return (
    <button ref={setTile} type="button" className={`grid-tile-open media-tile is-${state}`} aria-label={name} onClick={() => onOpen(item)} onContextMenu={onContextMenu}>
      {state === "failed" ? (
        <span className="grid-tile-failed media-tile-failed">
          <Icon icon="image" size={24} />
        </span>
      ) : item.kind === "video" ? (
        <TileVideo item={item} tile={tile} onState={setState} />
      ) : !wanted ? null : (
        <img
          key={reads ? "read" : "plain"}
          className="grid-tile-media media-tile-media"
          crossOrigin={reads ? "anonymous" : undefined}
          src={assetUrl(item.path, fit)}
          alt=""
          loading="lazy"
          decoding="async"
          draggable={false}
          onLoad={(event) => {
            if (!reads) return setState("ready");
            void decodedWhole(event.currentTarget).then((whole) => setState(whole ? "ready" : "failed"));
          }}
          onError={() => (reads ? setPlain(true) : setState("failed"))}
        />
      )}
      {item.kind === "video" && (
        <span className="grid-tile-badge media-tile-badge">
          <Icon icon="play" size={12} strokeWidth={2} />
          {item.durationMs === null ? t.common.video : formatDuration(item.durationMs)}
        </span>
      )}
      <span className="media-tile-scrim">
        <span className="media-tile-name">{name}</span>
      </span>
    </button>
  );
});
