import type { MediaItem } from "../../bridge/types";
import { assetUrl } from "../../host/host";
import { fileName } from "../../i18n/format";
import type { PreviewMedia } from "../../preview/MediaPreview";
import { decodedWhole, hasNoTransparency } from "./decodedWhole";

/**
 * What the preview shows of a file of the library: the original through the asset server. Pictures
 * the tiles check for a cut-short decode are checked the same way, so the preview fails like the tile.
 */
export function localPreviewMedia(item: MediaItem): PreviewMedia {
  const checked = item.kind === "image" && hasNoTransparency(item.path);
  return {
    key: item.id,
    kind: item.kind,
    src: assetUrl(item.path),
    width: item.width,
    height: item.height,
    alt: fileName(item.path),
    checkWhole: checked ? decodedWhole : undefined,
  };
}
