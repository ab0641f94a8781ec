import { useEffect, useRef, useState } from "react";
import { libraryRandom } from "../../bridge/commands";
import type { MediaItem } from "../../bridge/types";

export interface RandomImageSource {
  items: MediaItem[];
  loaded: boolean;
  /** One sequence for the whole view: every column draws from it in turn, round robin over the list. */
  next: () => MediaItem | undefined;
}

/** Hands out the list's items in order, starting over once it is exhausted; nothing for an empty list. */
export function roundRobin(list: () => readonly MediaItem[]): () => MediaItem | undefined {
  let counter = 0;
  return () => {
    const items = list();
    if (items.length === 0) return undefined;
    const item = items[counter % items.length];
    counter += 1;
    return item;
  };
}

/** The images of the view, fetched once when it is mounted; a failed fetch reads as an empty library. */
export function useRandomImageSource(): RandomImageSource {
  const [state, setState] = useState<{ items: MediaItem[]; loaded: boolean }>({ items: [], loaded: false });
  const list = useRef<MediaItem[]>([]);
  const [next] = useState(() => roundRobin(() => list.current));
  useEffect(() => {
    let ended = false;
    libraryRandom().then(
      (items) => {
        if (ended) return;
        list.current = items;
        setState({ items, loaded: true });
      },
      () => {
        if (!ended) setState({ items: [], loaded: true });
      },
    );
    return () => {
      ended = true;
    };
  }, []);
  return { ...state, next };
}
