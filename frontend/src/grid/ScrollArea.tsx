import { useState, type ReactNode } from "react";
import { OverlayScrollbar } from "./OverlayScrollbar";
import "./ScrollArea.css";

export interface ScrollAreaProps {
  className?: string;
  label?: string;
  children?: ReactNode;
}

/** A vertically scrolling area with the overlay scroll bar the grids have, for pages that are not grids. */
export function ScrollArea({ className, label, children }: ScrollAreaProps) {
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const [content, setContent] = useState<HTMLDivElement | null>(null);
  return (
    <div className={className ? `scroll-frame ${className}` : "scroll-frame"}>
      <div ref={setScroller} className="scroll-frame-scroller" aria-label={label}>
        <div ref={setContent}>{children}</div>
      </div>
      <OverlayScrollbar scroller={scroller} content={content} />
    </div>
  );
}
