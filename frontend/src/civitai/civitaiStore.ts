import { civitaiImages } from "../bridge/commands";
import type { CivitaiImage } from "../bridge/types";
import { PagedListStore } from "../grid/pagedListStore";
import type { CivitaiFilter } from "./filter";

/** Handed to the store; the native side always answers one feed page of its own size. */
export const civitaiPageSize = 100;

/** The feed for one filter; an empty cursor is never sent, it would ask the feed for nothing. */
export function createCivitaiStore(filter: CivitaiFilter): PagedListStore<CivitaiImage, string> {
  return new PagedListStore<CivitaiImage, string>({
    fetchPage: (cursor) => civitaiImages({ ...filter, cursor: cursor !== null && cursor !== "" ? cursor : undefined }),
    getId: (item) => item.id,
    pageSize: civitaiPageSize,
  });
}
