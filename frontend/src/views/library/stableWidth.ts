import { useRef } from "react";

/**
 * A minimum width, in `ch`, that holds every text a toolbar slot has shown so far and the widest
 * one it is known to reach. The header's capsule is centred, so a count that grows or shrinks by a
 * digit would shift the section buttons sideways; with tabular figures a digit is one `ch`, and a
 * width that never shrinks keeps the capsule still.
 */
export function useStableWidth(text: string, widest = ""): string {
  const reserved = useRef(0);
  reserved.current = Math.max(reserved.current, text.length, widest.length);
  return `${reserved.current}ch`;
}
