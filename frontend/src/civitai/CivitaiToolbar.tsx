import { useEffect, useId, useRef } from "react";
import type { PatchRequest } from "../boot/liveSettings";
import type { FullScreenState } from "../bridge/watch";
import { useTexts } from "../i18n/LocaleScope";
import { FullScreenButton } from "../shell/FullScreenButton";
import { ToolbarSlot, type ToolbarHost } from "../shell/ToolbarSlot";
import { ToolbarDivider } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { filterSummary, periodChoices, ratingChoices, sortChoices, toggleRating, type CivitaiFilter } from "./filter";

/** Rating toggles are computed from the settings as they are when the update is sent, so quick clicks never undo each other. */
export type FilterChange = PatchRequest;

interface PanelProps {
  id: string;
  filter: CivitaiFilter;
  onChange: (change: FilterChange) => void;
  onReset: () => void;
  onClose: () => void;
  filterButton: HTMLButtonElement | null;
}

function Choices<V extends string>({ heading, options, value, onChange }: { heading: string; options: readonly { value: V; label: string }[]; value: V; onChange: (value: V) => void }) {
  const headingId = useId();
  return (
    <div className="civitai-filter-group">
      <div id={headingId} className="civitai-filter-heading">
        {heading}
      </div>
      <div role="radiogroup" aria-labelledby={headingId} className="civitai-filter-options">
        {options.map((option) => (
          <button key={option.value} type="button" role="radio" aria-checked={option.value === value} className="civitai-chip" onClick={() => onChange(option.value)}>
            {option.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export function CivitaiFilterPanel({ id, filter, onChange, onReset, onClose, filterButton }: PanelProps) {
  const t = useTexts();
  const panel = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node;
      if (panel.current?.contains(target) || filterButton?.contains(target)) return;
      close.current();
    };
    // Capture phase: Escape closes the panel and nothing else (the preview, the shell) sees it.
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopImmediatePropagation();
      close.current();
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("keydown", onKeyDown, true);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("keydown", onKeyDown, true);
    };
  }, [filterButton]);

  return (
    <div ref={panel} id={id} className="civitai-filter-panel glass" role="group" aria-label={t.civitai.filterLabel}>
      <Choices
        heading={t.civitai.period}
        options={periodChoices.map((value) => ({ value, label: t.civitai.periods[value] }))}
        value={filter.period}
        onChange={(value) => onChange({ civitaiPeriod: value })}
      />
      <Choices
        heading={t.civitai.sort}
        options={sortChoices.map((value) => ({ value, label: t.civitai.sorts[value] }))}
        value={filter.sort}
        onChange={(value) => onChange({ civitaiSort: value })}
      />
      <div className="civitai-filter-group">
        <div className="civitai-filter-heading">{t.civitai.ratingHeading}</div>
        <div role="group" aria-label={t.civitai.rating} className="civitai-filter-options">
          {ratingChoices.map((choice) => (
            <button
              key={choice.bit}
              type="button"
              className="civitai-chip"
              aria-pressed={(filter.browsingLevel & choice.bit) !== 0}
              onClick={() => onChange((latest) => ({ civitaiBrowsingLevel: toggleRating(latest.civitaiBrowsingLevel, choice.bit) }))}
            >
              {choice.name}
            </button>
          ))}
        </div>
      </div>
      <div className="civitai-filter-footer">
        <span>{t.civitai.autoRefresh}</span>
        <button type="button" className="civitai-filter-reset" onClick={onReset}>
          {t.civitai.resetFilter}
        </button>
      </div>
    </div>
  );
}

export interface CivitaiToolbarProps {
  toolbar: ToolbarHost;
  filter: CivitaiFilter;
  panelOpen: boolean;
  setPanelOpen: (open: boolean) => void;
  onChange: (change: FilterChange) => void;
  onReset: () => void;
  fullScreen: FullScreenState;
  onToggleFullScreen: () => void;
}

export function CivitaiToolbar(props: CivitaiToolbarProps) {
  const { toolbar, filter, panelOpen, setPanelOpen, fullScreen } = props;
  const t = useTexts();
  const panelId = useId();
  const button = useRef<HTMLButtonElement>(null);
  return (
    <ToolbarSlot
      toolbar={toolbar}
      label={t.civitai.actionsLabel}
      below={
        panelOpen && (
          <CivitaiFilterPanel
            id={panelId}
            filter={filter}
            onChange={props.onChange}
            onReset={props.onReset}
            onClose={() => setPanelOpen(false)}
            filterButton={button.current}
          />
        )
      }
    >
      <button ref={button} type="button" className="civitai-filter-button" aria-expanded={panelOpen} aria-controls={panelId} onClick={() => setPanelOpen(!panelOpen)}>
        <Icon icon="sliders" size={16} />
        <span>{filterSummary(filter.period, filter.sort, filter.browsingLevel, t)}</span>
      </button>
      <ToolbarDivider />
      <FullScreenButton fullscreen={fullScreen.fullscreen} onToggle={props.onToggleFullScreen} />
    </ToolbarSlot>
  );
}
