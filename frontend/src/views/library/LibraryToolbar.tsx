import type { RunningJob } from "../../bridge/types";
import type { FullScreenState } from "../../bridge/watch";
import { useTexts } from "../../i18n/LocaleScope";
import { FullScreenButton } from "../../shell/FullScreenButton";
import type { ToolbarHost } from "../../shell/ToolbarSlot";
import { ToolbarSlot } from "../../shell/ToolbarSlot";
import { IconButton, ToolbarDivider } from "../../ui/Button";
import { Spinner } from "../../ui/Spinner";
import type { LibraryFilter } from "./libraryStore";
import { useStableWidth } from "./stableWidth";

export interface FilterGroupProps<V extends string> {
  label: string;
  options: readonly { value: V; label: string }[];
  value: V;
  onChange: (value: V) => void;
}

export function FilterGroup<V extends string>({ label, options, value, onChange }: FilterGroupProps<V>) {
  return (
    <div role="group" aria-label={label} className="toolbar-toggles filter-group">
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          className="toolbar-toggle filter-button"
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

export interface LibraryToolbarProps {
  toolbar: ToolbarHost;
  filter: LibraryFilter;
  onFilter: (filter: LibraryFilter) => void;
  count: number | null;
  scan: RunningJob | null;
  onCancelScan: () => void;
  onOpenCarousel: () => void;
  fullScreen: FullScreenState;
  onToggleFullScreen: () => void;
}

export function LibraryToolbar(props: LibraryToolbarProps) {
  const { toolbar, filter, onFilter, count, scan } = props;
  const t = useTexts();
  const countText = count === null ? "" : t.library.itemCount(count);
  const countWidth = useStableWidth(countText);
  const scanText = scan === null ? "" : scan.total !== null ? t.library.scanningOf(scan.processed, scan.total) : t.library.scanning(scan.processed);
  const scanWidth = useStableWidth(scanText, scan?.total != null ? t.library.scanningOf(scan.total, scan.total) : "");
  return (
    <ToolbarSlot toolbar={toolbar} label={t.library.toolbarLabel}>
      <FilterGroup
        label={t.library.filterLabel}
        value={filter}
        onChange={onFilter}
        options={[
          { value: "all", label: t.library.filterAll },
          { value: "image", label: t.library.filterImage },
          { value: "video", label: t.library.filterVideo },
        ]}
      />
      {scan === null && count !== null && (
        <span className="library-count" style={{ minWidth: `calc(${countWidth} + 2 * var(--space-2))` }}>
          {countText}
        </span>
      )}
      {scan !== null && (
        <span className="library-scan-status" role="status">
          <Spinner />
          <span className="library-scan-text" style={{ minWidth: scanWidth }}>
            {scanText}
          </span>
          <IconButton icon="cross" size="small" label={t.library.cancelScan} onClick={props.onCancelScan} />
        </span>
      )}
      <ToolbarDivider />
      <IconButton icon="gallery" label={t.library.openCarousel} onClick={props.onOpenCarousel} />
      <FullScreenButton fullscreen={props.fullScreen.fullscreen} onToggle={props.onToggleFullScreen} />
    </ToolbarSlot>
  );
}
