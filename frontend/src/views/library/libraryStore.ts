import { libraryPage } from "../../bridge/commands";
import type { MediaCursor, MediaItem, MediaKind } from "../../bridge/types";
import { PagedListStore } from "../../grid/pagedListStore";

export type LibraryFilter = "all" | MediaKind;

export const libraryPageSize = 200;
export const libraryMaxPageSize = 500;

/** The catalogue list of one type filter, newest first. */
export function createLibraryStore(filter: LibraryFilter): PagedListStore<MediaItem, MediaCursor> {
  return new PagedListStore<MediaItem, MediaCursor>({
    fetchPage: (cursor, limit) => libraryPage({ limit, kind: filter === "all" ? undefined : filter, cursor: cursor ?? undefined }),
    getId: (item) => item.id,
    pageSize: libraryPageSize,
    maxPageSize: libraryMaxPageSize,
  });
}
