import { memo, useEffect, useState, type MouseEvent } from "react";
import type { CivitaiImage } from "../bridge/types";
import { aspectOf } from "../grid/masonry";
import { useTexts } from "../i18n/LocaleScope";
import { useFrameShown } from "../playback/frameShown";
import { useAttachVideoSource, usePlaybackSlot } from "../playback/PlaybackScope";
import { firstFrameUrl } from "../preview/firstFrameUrl";
import { cssUrl } from "../style/cssUrl";
import { Icon } from "../ui/Icon";
import { Spinner } from "../ui/Spinner";
import { blurHashPlaceholder } from "./blurHash";
import { ClipPlayer } from "./ClipPlayer";
import { clipUrl, sizedImageUrl, stillFrameUrl } from "./variants";
import "../grid/GridTile.css";
import "./CivitaiTile.css";

export interface CivitaiTileProps {
  item: CivitaiImage;
  width: number;
  busy: boolean;
  watchNetwork: boolean;
  onOpen: (item: CivitaiImage, width: number) => void;
  onContextMenu: (item: CivitaiImage, x: number, y: number) => void;
  onToggleFavorite: (item: CivitaiImage) => void;
}

type LoadState = "loading" | "ready" | "failed";

function FirstFrame({ url, onState }: { url: string; onState: (state: LoadState) => void }) {
  const [video, setVideo] = useState<HTMLVideoElement | null>(null);
  useAttachVideoSource(video, firstFrameUrl(url));
  // Shown once it is the frame at the start fragment, at the clip's own shape.
  const framed = useFrameShown(video);
  useEffect(() => {
    if (framed) onState("ready");
  }, [framed, onState]);
  return (
    <video
      ref={setVideo}
      className="grid-tile-media civitai-tile-media"
      muted
      playsInline
      preload="metadata"
      tabIndex={-1}
      onError={() => onState("failed")}
    />
  );
}

export function FavoriteButton({ favorite, busy, onToggle, className }: { favorite: boolean; busy: boolean; onToggle: () => void; className: string }) {
  const t = useTexts();
  const label = favorite ? t.civitai.unfavorite : t.civitai.favorite;
  return (
    <button
      type="button"
      className={`${className}${favorite ? " is-on" : ""}`}
      aria-label={label}
      title={label}
      aria-pressed={favorite}
      disabled={busy}
      onClick={(event) => {
        event.stopPropagation();
        onToggle();
      }}
    >
      {busy ? <Spinner size={16} /> : <Icon icon="heart" size={16} filled={favorite} />}
    </button>
  );
}

export const CivitaiTile = memo(function CivitaiTile({ item, width, busy, watchNetwork, onOpen, onContextMenu, onToggleFavorite }: CivitaiTileProps) {
  const t = useTexts();
  const [state, setState] = useState<LoadState>("loading");
  const [retries, setRetries] = useState(0);
  const [stillFailed, setStillFailed] = useState(false);
  const [tile, setTile] = useState<HTMLElement | null>(null);
  const isVideo = item.kind === "video";
  const ratio = window.devicePixelRatio || 1;
  const placeholder = item.blurHash === null ? null : blurHashPlaceholder(item.blurHash, aspectOf(item.width, item.height));
  const still = isVideo && !stillFailed ? stillFrameUrl(item.url, width, ratio, item.width) : null;
  // Registered on the whole tile, so the pointer over the badge or the favourite button counts too.
  const playing = usePlaybackSlot(tile, isVideo && state !== "failed");

  let media = null;
  if (state !== "failed") {
    if (!isVideo || still !== null) {
      media = (
        <img
          key={`${retries}:${still === null ? "image" : "still"}`}
          className="grid-tile-media civitai-tile-media"
          src={still ?? sizedImageUrl(item.url, width, ratio, item.width)}
          alt=""
          loading="lazy"
          decoding="async"
          draggable={false}
          onLoad={() => setState("ready")}
          onError={() => (isVideo ? setStillFailed(true) : setState("failed"))}
        />
      );
    } else {
      media = <FirstFrame key={`${retries}:frame`} url={item.url} onState={setState} />;
    }
  }

  const onMenu = (event: MouseEvent) => {
    event.preventDefault();
    onContextMenu(item, event.clientX, event.clientY);
  };
  const retry = () => {
    setState("loading");
    setStillFailed(false);
    setRetries((n) => n + 1);
  };

  return (
    <div ref={setTile} className={`civitai-tile is-${state}`} style={placeholder ? { backgroundImage: cssUrl(placeholder) } : undefined}>
      <button type="button" className="grid-tile-open civitai-tile-open" aria-label={t.civitai.view(`Civitai #${item.id}`)} onClick={() => onOpen(item, width)} onContextMenu={onMenu}>
        {media}
        {playing && <ClipPlayer src={clipUrl(item.url, width, item.width)} watchNetwork={watchNetwork} />}
      </button>
      {state === "loading" && <span className="civitai-tile-shimmer" aria-hidden="true" />}
      {state === "failed" && (
        <div className="grid-tile-failed civitai-tile-failed">
          <Icon icon="warning" size={20} />
          <span>{t.common.loadFailed}</span>
          <button type="button" className="civitai-tile-retry" onClick={retry}>
            {t.common.retry}
          </button>
        </div>
      )}
      {isVideo && (
        <span className="grid-tile-badge civitai-tile-badge">
          <Icon icon="play" size={12} strokeWidth={2} />
          {t.common.video}
        </span>
      )}
      <FavoriteButton className="civitai-tile-favorite" favorite={item.favorite} busy={busy} onToggle={() => onToggleFavorite(item)} />
    </div>
  );
});
