/** Sizes of the reduced copies a tile asks for: steps of 128 device pixels, so that a small change of column width keeps the copy already loaded. */
export const fitStep = 128;

/**
 * The longer side, in device pixels, that a picture of `width` × `height` needs to cover `box` (cropped, never
 * letter-boxed) without looking soft; the asset server sends a copy about that size instead of the full photo.
 * Undefined when the picture's size is unknown: its shorter side could be any length, so the original is used.
 */
export function pictureFit(box: { width: number; height: number }, width: number, height: number, pixelRatio: number): number | undefined {
  if (!(width > 0 && height > 0 && box.width > 0 && box.height > 0)) return undefined;
  const cover = Math.max(box.width / width, box.height / height);
  const ratio = Math.min(3, Math.max(1, pixelRatio || 1));
  return Math.ceil((Math.max(width, height) * cover * ratio) / fitStep) * fitStep;
}
