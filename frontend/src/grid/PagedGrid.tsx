import type { Key, ReactNode } from "react";
import type { Settings } from "../bridge/types";
import { useTexts } from "../i18n/LocaleScope";
import { PlaybackScope, type PlaybackScopeProps } from "../playback/PlaybackScope";
import { Button } from "../ui/Button";
import { Spinner } from "../ui/Spinner";
import { topGapFor, type Box } from "./masonry";
import type { PagedSnapshot } from "./pagedListStore";
import { VirtualGrid } from "./VirtualGrid";
import "./PagedGrid.css";

export interface PagedGridProps<T> {
  /** Names the list shown; a new one (another filter) starts the grid afresh at the top. */
  listKey: string;
  snapshot: PagedSnapshot<T>;
  store: { loadMore: () => void; retry: () => void };
  getKey: (item: T) => Key;
  getAspect: (item: T) => number;
  renderItem: (item: T, index: number, box: Box) => ReactNode;
  label: string;
  settings: Pick<Settings, "minColumnWidth" | "tileGap">;
  fullscreen: boolean;
  playback: Omit<PlaybackScopeProps, "children">;
  onScrollDirection: (down: boolean) => void;
  /** A page's own look for the failed-page line at the foot. */
  footerErrorClass?: string | undefined;
}

// A paged list as the media pages show it: tiles spaced and rounded by the tile-gap setting, the
// next page asked for at the end, and at the foot the last page's error with a retry, or a
// spinner while a page loads.
export function PagedGrid<T>({ listKey, snapshot, store, getKey, getAspect, renderItem, label, settings, fullscreen, playback, onScrollDirection, footerErrorClass }: PagedGridProps<T>) {
  const t = useTexts();
  const gap = settings.tileGap ? 12 : 0;
  const radius = settings.tileGap ? 10 : 0;
  let footer: ReactNode = null;
  if (snapshot.error !== null) {
    footer = (
      <span className={footerErrorClass ? `paged-grid-footer-error ${footerErrorClass}` : "paged-grid-footer-error"}>
        <span>{t.common.loadFailedWith(snapshot.error)}</span>
        <Button variant="text" onClick={store.retry}>
          {t.common.retry}
        </Button>
      </span>
    );
  } else if (snapshot.loading && !snapshot.done) {
    footer = <Spinner />;
  }
  return (
    <PlaybackScope {...playback}>
      <VirtualGrid
        key={listKey}
        items={snapshot.items}
        getKey={getKey}
        getAspect={getAspect}
        minColumnWidth={settings.minColumnWidth}
        gap={gap}
        topGap={topGapFor(gap, fullscreen)}
        radius={radius}
        label={label}
        renderItem={renderItem}
        onEndReached={store.loadMore}
        onScrollDirection={onScrollDirection}
        footer={footer}
        endCheck={snapshot}
      />
    </PlaybackScope>
  );
}
