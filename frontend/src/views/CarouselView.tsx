import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { windowSetFullscreen } from "../bridge/commands";
import type { MediaItem, Settings } from "../bridge/types";
import { useWatchFullScreen } from "../bridge/watch";
import { columnCount } from "../grid/masonry";
import { fileName, mediaMeta } from "../i18n/format";
import { useTexts } from "../i18n/LocaleScope";
import { MediaPreview } from "../preview/MediaPreview";
import { useReducedMotion } from "../ui/signals";
import { CarouselHint } from "./carousel/CarouselHint";
import { DriftColumn } from "./carousel/DriftColumn";
import { useRandomImageSource, type RandomImageSource } from "./carousel/randomImageSource";
import { localPreviewMedia } from "./library/localPreview";
import "./carousel/CarouselView.css";

export interface CarouselViewProps {
  settings: Settings;
  mode: "window" | "desktop";
}

/** F toggles full screen and Escape leaves it; nothing while a preview is open or a modifier is held. */
function FullScreenKeys({ disabled }: { disabled: boolean }) {
  const { fullscreen } = useWatchFullScreen();
  const state = useRef({ disabled, fullscreen });
  state.current = { disabled, fullscreen };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const now = state.current;
      if (now.disabled || event.metaKey || event.ctrlKey || event.altKey) return;
      if (event.key === "f" || event.key === "F") {
        event.preventDefault();
        windowSetFullscreen(!now.fullscreen).catch(() => {});
      } else if (event.key === "Escape" && now.fullscreen) {
        event.preventDefault();
        windowSetFullscreen(false).catch(() => {});
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
  return null;
}

function CarouselPreview({ source, selected, onSelect }: { source: RandomImageSource; selected: number; onSelect: (index: number | null) => void }) {
  const t = useTexts();
  const item = source.items[selected];
  if (!item) return null;
  const name = fileName(item.path);
  return (
    <MediaPreview
      media={localPreviewMedia(item)}
      title={name}
      meta={mediaMeta(item)}
      position={selected + 1}
      count={source.items.length}
      hint={t.preview.hint}
      hasPrev={selected > 0}
      hasNext={selected < source.items.length - 1}
      onPrev={() => onSelect(Math.max(0, selected - 1))}
      onNext={() => onSelect(Math.min(source.items.length - 1, selected + 1))}
      onClose={() => onSelect(null)}
    />
  );
}

export function CarouselView({ settings, mode }: CarouselViewProps) {
  const t = useTexts();
  const interactive = mode === "window";
  const [view, setView] = useState<HTMLDivElement | null>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  // The preview follows the source's list, not the column order.
  const [selected, setSelected] = useState<number | null>(null);
  const source = useRandomImageSource();
  const reduced = useReducedMotion();

  useLayoutEffect(() => {
    if (!view) return;
    const measure = () => setSize((s) => (s.width === view.clientWidth && s.height === view.clientHeight ? s : { width: view.clientWidth, height: view.clientHeight }));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(view);
    return () => observer.disconnect();
  }, [view]);

  const gap = settings.tileGap ? 12 : 0;
  const radius = settings.tileGap ? 10 : 0;
  const count = size.width > 0 ? columnCount(size.width, settings.minColumnWidth, gap) : 0;
  const columnWidth = count > 0 ? (size.width - 2 * gap - gap * (count - 1)) / count : 0;
  const previewOpen = selected !== null;
  const empty = source.loaded && source.items.length === 0;

  const onOpen = (item: MediaItem) => {
    const index = source.items.findIndex((candidate) => candidate.id === item.id);
    if (index >= 0) setSelected(index);
  };

  return (
    <div
      ref={setView}
      className={interactive ? "carousel-view" : "carousel-view is-desktop"}
      role="region"
      aria-label={t.carousel.label}
      data-view="carousel"
      data-mode={mode}
    >
      {interactive && <FullScreenKeys disabled={previewOpen} />}
      <div className="carousel-row" style={{ gap, paddingLeft: gap, paddingRight: gap }}>
        {count > 0 &&
          source.items.length > 0 &&
          Array.from({ length: count }, (_, index) => (
            <DriftColumn
              key={index}
              index={index}
              width={columnWidth}
              height={size.height}
              gap={gap}
              radius={radius}
              interactive={interactive}
              paused={previewOpen || reduced}
              next={source.next}
              onOpen={onOpen}
            />
          ))}
      </div>
      {empty && interactive && (
        <div className="carousel-empty">
          <div className="carousel-empty-title">{t.carousel.emptyTitle}</div>
          <div className="carousel-empty-text">{t.carousel.emptyText}</div>
        </div>
      )}
      {interactive && !empty && <CarouselHint text={t.carousel.hint} />}
      {interactive && selected !== null && <CarouselPreview source={source} selected={selected} onSelect={setSelected} />}
    </div>
  );
}
