import { useEffect, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { ToolbarDivider } from "../ui/Button";

/** What the shell hands to a page that puts controls into the header. */
export interface ToolbarHost {
  /** The element inside the header capsule that takes the page's toolbar. */
  host: HTMLElement | null;
  /** The element under the capsule that takes a page's panel. */
  belowHost: HTMLElement | null;
  setHidden: (hidden: boolean) => void;
  setCovered: (covered: boolean) => void;
  /** Nothing of the page lies under the header (an empty or failed page): it stays shown. */
  setPinned: (pinned: boolean) => void;
}

export interface ToolbarSlotProps {
  toolbar: ToolbarHost;
  label: string;
  below?: ReactNode;
  children?: ReactNode;
}

// Portals keep the controls owned (state, handlers, lifetime) by the page while they render into
// the header; when the page ends they leave the header with it.
export function ToolbarSlot({ toolbar, label, below, children }: ToolbarSlotProps) {
  return (
    <>
      {toolbar.host &&
        createPortal(
          <>
            <ToolbarDivider />
            <div role="toolbar" aria-label={label} className="toolbar-group">
              {children}
            </div>
          </>,
          toolbar.host,
        )}
      {below !== undefined && below !== null && toolbar.belowHost && createPortal(below, toolbar.belowHost)}
    </>
  );
}

/**
 * Keeps the header shown while `pinned` holds: on a page with nothing under the header to cover,
 * hiding it would only take away the way to the other sections.
 */
export function useToolbarPinned({ setPinned }: ToolbarHost, pinned: boolean): void {
  useEffect(() => {
    setPinned(pinned);
    return () => setPinned(false);
  }, [pinned, setPinned]);
}

/** Covers the header while `covered` holds (a preview over the page), and uncovers it when the page ends. */
export function useToolbarCovered({ setCovered }: ToolbarHost, covered: boolean): void {
  useEffect(() => {
    setCovered(covered);
    return () => setCovered(false);
  }, [covered, setCovered]);
}
