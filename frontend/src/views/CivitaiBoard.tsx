import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import type { AppError } from "../bridge/callCommand";
import { civitaiSetFavorite } from "../bridge/commands";
import type { CivitaiImage, Settings } from "../bridge/types";
import { useWatchFullScreen } from "../bridge/watch";
import type { PatchRequest } from "../boot/liveSettings";
import { blurHashPlaceholder } from "../civitai/blurHash";
import { createCivitaiStore } from "../civitai/civitaiStore";
import { CivitaiTile, FavoriteButton } from "../civitai/CivitaiTile";
import { CivitaiToolbar, type FilterChange } from "../civitai/CivitaiToolbar";
import { defaultCivitaiFilter, previewMetaLine, type CivitaiFilter } from "../civitai/filter";
import { onSlowNetwork, useSlowNetworkLatched } from "../civitai/slowNetwork";
import { sizedImageUrl, stillFrameUrl } from "../civitai/variants";
import { aspectOf, type Box } from "../grid/masonry";
import { PagedGrid } from "../grid/PagedGrid";
import { useTexts } from "../i18n/LocaleScope";
import { MediaPreview } from "../preview/MediaPreview";
import { useToolbarCovered, useToolbarPinned, type ToolbarHost } from "../shell/ToolbarSlot";
import { Button } from "../ui/Button";
import { ContextMenu } from "../ui/ContextMenu";
import { EmptyState } from "../ui/EmptyState";
import { useDebounced } from "../ui/signals";
import { Spinner } from "../ui/Spinner";
import { Toast, useToastState } from "../ui/Toast";
import "../civitai/CivitaiBoard.css";

export interface CivitaiBoardProps {
  settings: Settings;
  toolbar: ToolbarHost;
  updateSettings: (request: PatchRequest) => Promise<Settings>;
}

export const civitaiVideoLimit = 3;
const filterDebounceMs = 400;
const previewPrefetchWindow = 5;

const itemKey = (item: CivitaiImage) => item.id;
const itemAspect = (item: CivitaiImage) => aspectOf(item.width, item.height);

function filterKey(filter: CivitaiFilter): string {
  return `${filter.period}|${filter.sort}|${filter.browsingLevel}`;
}

export function CivitaiBoard({ settings, toolbar, updateSettings }: CivitaiBoardProps) {
  const t = useTexts();
  const filter: CivitaiFilter = { period: settings.civitaiPeriod, sort: settings.civitaiSort, browsingLevel: settings.civitaiBrowsingLevel };
  const settledKey = useDebounced(filterKey(filter), filterDebounceMs);
  const store = useMemo(() => {
    const [period, sort, level] = settledKey.split("|");
    return createCivitaiStore({ period: period as CivitaiFilter["period"], sort: sort as CivitaiFilter["sort"], browsingLevel: Number(level) });
  }, [settledKey]);
  useEffect(() => store.reset(), [store]);
  // A favourite change may answer after the filter changed: its reply marks the id in the
  // list shown by then, not in the one it was started from.
  const currentStore = useRef(store);
  useLayoutEffect(() => {
    currentStore.current = store;
  }, [store]);
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const { items } = snapshot;

  const [inFlight, setInFlight] = useState<ReadonlySet<number>>(new Set());
  const inFlightNow = useRef(new Set<number>());
  const [selected, setSelected] = useState<{ id: number; width: number } | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; item: CivitaiImage } | null>(null);
  const [panelOpen, setPanelOpen] = useState(false);
  const fullScreen = useWatchFullScreen();
  const { toast, show, clear } = useToastState();
  const failed = useCallback((error: AppError) => show(error.message), [show]);

  const latched = useSlowNetworkLatched();
  const mode = latched && settings.civitaiVideoPlayback === "autoplay" ? "hover" : settings.civitaiVideoPlayback;
  useEffect(() => onSlowNetwork(() => show(t.civitai.networkSlow)), [show, t]);

  const index = selected === null ? -1 : items.findIndex((item) => item.id === selected.id);
  const previewed = index >= 0 ? items[index]! : null;
  const { setHidden } = toolbar;
  const previewOpen = previewed !== null;
  useToolbarCovered(toolbar, previewOpen);
  useToolbarPinned(toolbar, items.length === 0);

  const changeFilter = (change: FilterChange) => {
    setSelected(null);
    void updateSettings(change).catch(failed);
  };
  const reset = () => void updateSettings(defaultCivitaiFilter).catch(failed);

  // The in-flight set is read from a ref: two clicks in one frame must not both pass the check.
  const toggleFavorite = useCallback(
    (item: CivitaiImage) => {
      if (inFlightNow.current.has(item.id)) return;
      inFlightNow.current.add(item.id);
      setInFlight(new Set(inFlightNow.current));
      civitaiSetFavorite(item.id, item.url, !item.favorite)
        .then(
          (favorite) => {
            currentStore.current.update(item.id, (current) => ({ ...current, favorite }));
            if (favorite) show(t.civitai.savedToFavorites);
          },
          (error: AppError) => show(error.message),
        )
        .finally(() => {
          inFlightNow.current.delete(item.id);
          setInFlight(new Set(inFlightNow.current));
        });
    },
    [show, t],
  );

  const browse = (step: -1 | 1) => {
    if (!selected) return;
    const next = index + step;
    const item = items[next];
    if (!item) return;
    setSelected({ id: item.id, width: selected.width });
    if (next >= items.length - previewPrefetchWindow) store.loadMore();
  };

  const onOpen = useCallback((item: CivitaiImage, width: number) => setSelected({ id: item.id, width }), []);
  const onContextMenu = useCallback((item: CivitaiImage, x: number, y: number) => setMenu({ x, y, item }), []);
  const watchNetwork = mode === "autoplay";
  const renderItem = useCallback(
    (item: CivitaiImage, _: number, box: Box) => (
      <CivitaiTile
        item={item}
        width={box.width}
        busy={inFlight.has(item.id)}
        watchNetwork={watchNetwork}
        onOpen={onOpen}
        onContextMenu={onContextMenu}
        onToggleFavorite={toggleFavorite}
      />
    ),
    [inFlight, watchNetwork, onOpen, onContextMenu, toggleFavorite],
  );

  let content: ReactNode;
  if (items.length > 0) {
    content = (
      <PagedGrid
        listKey={settledKey}
        snapshot={snapshot}
        store={store}
        getKey={itemKey}
        getAspect={itemAspect}
        renderItem={renderItem}
        label={t.civitai.gridLabel}
        settings={settings}
        fullscreen={fullScreen.fullscreen}
        playback={{ mode, limit: civitaiVideoLimit, paused: previewOpen }}
        onScrollDirection={setHidden}
        footerErrorClass="civitai-footer-error"
      />
    );
  } else if (snapshot.error !== null) {
    content = <EmptyState icon="warning" title={t.common.loadFailed} description={snapshot.error} actions={<Button onClick={store.retry}>{t.common.retry}</Button>} />;
  } else if (snapshot.loaded && !snapshot.loading) {
    content = <EmptyState icon="image" title={t.civitai.noResults} description={t.civitai.noResultsDescription} />;
  } else {
    content = (
      <div className="civitai-first-page">
        <Spinner size={20} />
      </div>
    );
  }

  let preview: ReactNode = null;
  if (previewed && selected) {
    const ratio = window.devicePixelRatio || 1;
    const rendition =
      previewed.kind === "video"
        ? stillFrameUrl(previewed.url, selected.width, ratio, previewed.width)
        : sizedImageUrl(previewed.url, selected.width, ratio, previewed.width);
    const blur = previewed.blurHash === null ? null : blurHashPlaceholder(previewed.blurHash, aspectOf(previewed.width, previewed.height));
    const placeholders = [rendition, blur].filter((url): url is string => url !== null);
    const busy = inFlight.has(previewed.id);
    preview = (
      <MediaPreview
        media={{
          key: previewed.id,
          kind: previewed.kind,
          src: previewed.url,
          width: previewed.width,
          height: previewed.height,
          alt: `Civitai #${previewed.id}`,
          placeholders,
        }}
        title={`Civitai #${previewed.id}`}
        meta={previewMetaLine(previewed.width, previewed.height, filter.period, filter.sort, t)}
        position={index + 1}
        count={null}
        hint={t.preview.hint}
        hasPrev={index > 0}
        hasNext={index < items.length - 1}
        onPrev={() => browse(-1)}
        onNext={() => browse(1)}
        onClose={() => setSelected(null)}
        actions={<FavoriteButton className="civitai-preview-favorite" favorite={previewed.favorite} busy={busy} onToggle={() => toggleFavorite(previewed)} />}
      />
    );
  }

  return (
    <section className="page civitai-board" aria-label="Civitai" data-page="civitai">
      <CivitaiToolbar
        toolbar={toolbar}
        filter={filter}
        panelOpen={panelOpen}
        setPanelOpen={setPanelOpen}
        onChange={changeFilter}
        onReset={reset}
        fullScreen={fullScreen}
        onToggleFullScreen={() => void fullScreen.toggle().catch(failed)}
      />
      {content}
      {preview}
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          label={t.civitai.actionsLabel}
          items={[{ label: menu.item.favorite ? t.civitai.unfavorite : t.civitai.favorite, icon: "heart", onSelect: () => toggleFavorite(menu.item) }]}
          onClose={() => setMenu(null)}
        />
      )}
      <Toast toast={toast} clear={clear} />
    </section>
  );
}
