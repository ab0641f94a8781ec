/**
 * Telling a picture cut short from a whole one. The engine fires `load` and resolves `decode()`
 * for a JPEG that ends early, then paints nothing of it (or only the rows that arrived), so a tile
 * would stay an empty box instead of showing that its picture failed. A JPEG holds no
 * transparency: drawn into a canvas, every pixel of a whole one is opaque, and the rows that were
 * never decoded are transparent.
 *
 * The name only says which pictures are worth the look; the content decides. A file named as a
 * JPEG may hold another format (a transparent PNG saved as .jpg, even one whose lower half is
 * transparent, just as a cut JPEG's would be). The asset server knows each file's content and lets
 * the page read the pixels of JPEGs alone: for any other content the load that asks for them
 * fails, the picture is loaded again without asking and shown as it is (its transparency is its
 * own), and only a picture that fails that load too gets the failed look. Where the pixels are
 * read, only transparency in the shape undecoded rows leave counts: opaque rows above, transparent
 * rows below, each row even from side to side.
 */

/** The side of the square the picture is shrunk into before its alpha is read: a missing band at
 * the bottom still shows, and reading 64 pixels costs next to nothing. */
const SAMPLE_SIZE = 8;

const NO_TRANSPARENCY = /\.(jpe?g|jpe)$/i;

/** Whether the picture's format has no transparency, so that transparent pixels mean undecoded. */
export function hasNoTransparency(path: string): boolean {
  return NO_TRANSPARENCY.test(path);
}

/** Whether every pixel of RGBA data is fully opaque. */
export function allOpaque(rgba: ArrayLike<number>): boolean {
  for (let alpha = 3; alpha < rgba.length; alpha += 4) {
    if (rgba[alpha] !== 255) return false;
  }
  return true;
}

/**
 * Whether RGBA data `width` pixels wide is a picture cut short: not every pixel is opaque, each
 * row has one alpha from side to side, and from the top down come opaque rows (those that
 * arrived), at most one row partly opaque (where the picture was shrunk across the cut), then
 * transparent rows.
 */
export function cutShort(rgba: ArrayLike<number>, width: number): boolean {
  if (allOpaque(rgba)) return false;
  const rowLength = width * 4;
  let above = 255;
  for (let row = 0; row + rowLength <= rgba.length; row += rowLength) {
    const alpha = rgba[row + 3]!;
    for (let at = row + 3; at < row + rowLength; at += 4) {
      if (rgba[at] !== alpha) return false;
    }
    if (above < 255 && alpha !== 0) return false;
    above = alpha;
  }
  return true;
}

/**
 * Whether a loaded picture named as a format without transparency came out whole; called once per picture, after
 * its `load`. The decode is awaited first: drawing a picture not yet decoded decodes it on the
 * spot, which for a large photo blocks the page for most of a second. A canvas that cannot be
 * read (no 2D context, or one tainted by a picture of another origin) tells nothing, so the
 * picture counts as whole, as `load` said.
 */
export async function decodedWhole(image: HTMLImageElement): Promise<boolean> {
  try {
    await image.decode();
  } catch {
    return false;
  }
  const canvas = document.createElement("canvas");
  canvas.width = SAMPLE_SIZE;
  canvas.height = SAMPLE_SIZE;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) return true;
  try {
    context.drawImage(image, 0, 0, SAMPLE_SIZE, SAMPLE_SIZE);
    return !cutShort(context.getImageData(0, 0, SAMPLE_SIZE, SAMPLE_SIZE).data, SAMPLE_SIZE);
  } catch {
    return true;
  }
}
