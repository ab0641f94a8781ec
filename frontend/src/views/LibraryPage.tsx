import { useCallback, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import type { AppError } from "../bridge/callCommand";
import { carouselOpen, jobsCancel, libraryAddFolder } from "../bridge/commands";
import type { MediaItem, Settings } from "../bridge/types";
import { useWatchEvent, useWatchFolders, useWatchFullScreen, useWatchJobs } from "../bridge/watch";
import { aspectOf, type Box } from "../grid/masonry";
import { PagedGrid } from "../grid/PagedGrid";
import { pictureFit } from "../grid/pictureFit";
import { fileName, mediaMeta } from "../i18n/format";
import { useTexts } from "../i18n/LocaleScope";
import { MediaPreview } from "../preview/MediaPreview";
import { useToolbarCovered, useToolbarPinned, type ToolbarHost } from "../shell/ToolbarSlot";
import { Button } from "../ui/Button";
import { EmptyState } from "../ui/EmptyState";
import { Spinner } from "../ui/Spinner";
import { Toast, useToastState } from "../ui/Toast";
import { FileMenu } from "./library/FileMenu";
import { createLibraryStore, type LibraryFilter } from "./library/libraryStore";
import { LibraryToolbar } from "./library/LibraryToolbar";
import { localPreviewMedia } from "./library/localPreview";
import { MediaTile } from "./library/MediaTile";
import { ScanningPage } from "./library/ScanningPage";
import { useScanAwareRefresh } from "./library/scanRefresh";
import "./library/LibraryPage.css";

export interface LibraryPageProps {
  settings: Settings;
  toolbar: ToolbarHost;
  onOpenSettings: () => void;
}

export const libraryVideoLimit = 10;
/** Browsing the preview into the last few loaded items asks for the next page early. */
export const previewPrefetchWindow = 5;

const itemKey = (item: MediaItem) => item.id;
const itemAspect = (item: MediaItem) => aspectOf(item.width, item.height);

export function LibraryPage({ settings, toolbar, onOpenSettings }: LibraryPageProps) {
  const t = useTexts();
  const [filter, setFilter] = useState<LibraryFilter>("all");
  const [selected, setSelected] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ item: MediaItem; x: number; y: number } | null>(null);
  const folders = useWatchFolders();
  const jobs = useWatchJobs();
  const fullScreen = useWatchFullScreen();
  const { toast, show, clear } = useToastState();

  const store = useMemo(() => createLibraryStore(filter), [filter]);
  useEffect(() => store.reset(), [store]);
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const failed = useCallback((error: AppError) => show(error.message), [show]);
  const scan = jobs.running?.kind === "scan" ? jobs.running : null;
  const libraryChanged = useScanAwareRefresh(store.refresh, scan !== null, snapshot.items.length > 0);
  // A scan can end between the first page and the subscription: the page is read again then.
  useWatchEvent("library-changed", libraryChanged, store.refresh);
  const count = snapshot.loaded ? (snapshot.total ?? snapshot.items.length) : null;
  const { items } = snapshot;
  const index = selected === null ? -1 : items.findIndex((item) => item.id === selected);
  const previewed = index >= 0 ? items[index]! : null;

  const { setHidden } = toolbar;
  const previewOpen = previewed !== null;
  useToolbarCovered(toolbar, previewOpen);
  useToolbarPinned(toolbar, items.length === 0);

  const changeFilter = (next: LibraryFilter) => {
    setFilter(next);
    setSelected(null);
    setMenu(null);
    setHidden(false);
  };

  const browse = (step: -1 | 1) => {
    const next = index + step;
    const item = items[next];
    if (!item) return;
    setSelected(item.id);
    if (next >= items.length - previewPrefetchWindow) store.loadMore();
  };

  const onOpen = useCallback((item: MediaItem) => setSelected(item.id), []);
  const onMenu = useCallback((item: MediaItem, x: number, y: number) => setMenu({ item, x, y }), []);
  const renderItem = useCallback(
    (item: MediaItem, _index: number, box: Box) => (
      <MediaTile item={item} onOpen={onOpen} onMenu={onMenu} fit={item.kind === "image" ? pictureFit(box, item.width, item.height, window.devicePixelRatio) : undefined} />
    ),
    [onOpen, onMenu],
  );

  const cancelScan = () => void jobsCancel().catch(failed);
  const openSettingsButton = <Button onClick={onOpenSettings}>{t.common.openSettings}</Button>;

  let content: ReactNode;
  if (folders.loaded && folders.folders.length === 0) {
    content = (
      <EmptyState
        icon="image"
        title={t.library.emptyTitle}
        description={t.library.emptyDescription}
        hint={t.library.formatHint}
        actions={
          <>
            <Button variant="primary" icon="folderAdd" onClick={() => void libraryAddFolder().catch(failed)}>
              {t.common.addFolder}
            </Button>
            {openSettingsButton}
          </>
        }
      />
    );
  } else if (items.length === 0 && scan !== null) {
    content = <ScanningPage scan={scan} onCancel={cancelScan} />;
  } else if (items.length === 0 && snapshot.loaded && !snapshot.loading) {
    if (snapshot.error !== null) {
      content = <EmptyState icon="warning" title={t.common.loadFailed} description={snapshot.error} actions={<Button onClick={store.retry}>{t.common.retry}</Button>} />;
    } else if (filter === "all") {
      content = (
        <EmptyState icon="image" title={t.library.noMedia} description={t.library.noMediaDescription} hint={t.library.formatHint} actions={openSettingsButton} />
      );
    } else {
      content = <EmptyState icon="image" title={filter === "video" ? t.library.noVideos : t.library.noImages} description={t.library.tryAnotherType} />;
    }
  } else if (items.length > 0) {
    content = (
      <PagedGrid
        listKey={filter}
        snapshot={snapshot}
        store={store}
        getKey={itemKey}
        getAspect={itemAspect}
        renderItem={renderItem}
        label={t.library.label}
        settings={settings}
        fullscreen={fullScreen.fullscreen}
        playback={{ mode: settings.libraryVideoPlayback, limit: libraryVideoLimit, paused: previewOpen }}
        onScrollDirection={setHidden}
      />
    );
  } else {
    content = (
      <div className="library-first-page">
        <Spinner size={20} />
      </div>
    );
  }

  return (
    <section className="page library-page" aria-label={t.library.label} data-page="library">
      {folders.folders.length > 0 && (
        <LibraryToolbar
          toolbar={toolbar}
          filter={filter}
          onFilter={changeFilter}
          count={count}
          scan={scan}
          onCancelScan={cancelScan}
          onOpenCarousel={() => void carouselOpen().catch(failed)}
          fullScreen={fullScreen}
          onToggleFullScreen={() => void fullScreen.toggle().catch(failed)}
        />
      )}
      {content}
      {previewed && (
        <MediaPreview
          media={localPreviewMedia(previewed)}
          title={fileName(previewed.path)}
          meta={mediaMeta(previewed)}
          position={index + 1}
          count={count}
          hint={t.preview.hintWithMenu}
          hasPrev={index > 0}
          hasNext={index < items.length - 1}
          onPrev={() => browse(-1)}
          onNext={() => browse(1)}
          onClose={() => setSelected(null)}
          onContextMenu={(event) => {
            event.preventDefault();
            setMenu({ item: previewed, x: event.clientX, y: event.clientY });
          }}
        />
      )}
      {menu && <FileMenu item={menu.item} x={menu.x} y={menu.y} onClose={() => setMenu(null)} showToast={show} />}
      <Toast toast={toast} clear={clear} />
    </section>
  );
}
