// The stills of clips whose tiles left the grid. The grid keeps only the tiles near the view, so a
// clip scrolled far away loses its tile, and with it the still its cover showed and the frame its
// next load starts at. A tile that comes back takes its still from here and shows it at once,
// instead of a blank box until its clip has loaded again (seconds with a screenful of clips), and
// the clip goes on from that frame.

/**
 * What the kept stills may hold, in bytes of pixels (4 a pixel). A still is its tile's size in
 * device pixels: a window of tiles 1280 × 860 is 4.4 MB of them at a pixel ratio of 1 and four
 * times that at 2, so this keeps what about fourteen windowfuls of tiles (three and a half at a
 * ratio of 2) left behind, beyond the band the grid keeps drawn; the oldest go first.
 */
export const keptStillBytes = 64 * 1024 * 1024;

export interface KeptStill {
  /** The still, at the size its tile had; no longer in the document. */
  canvas: HTMLCanvasElement;
  /** The clip's time at that frame, in seconds. */
  at: number;
}

interface Entry extends KeptStill {
  bytes: number;
}

/** In the order they were kept, oldest first. */
const stills = new Map<string, Entry>();
let heldBytes = 0;

function drop(key: string): void {
  const entry = stills.get(key);
  if (!entry) return;
  stills.delete(key);
  heldBytes -= entry.bytes;
}

/** Keeps the still of the clip `key` (its file and version) as its tile goes; a still too large for the whole budget is not kept. */
export function keepStill(key: string, canvas: HTMLCanvasElement, at: number): void {
  drop(key);
  const bytes = canvas.width * canvas.height * 4;
  if (bytes <= 0 || bytes > keptStillBytes) return;
  stills.set(key, { canvas, at, bytes });
  heldBytes += bytes;
  for (const oldest of stills.keys()) {
    if (heldBytes <= keptStillBytes) break;
    drop(oldest);
  }
}

/** Takes the kept still of the clip `key` back for its returning tile, or null; it is no longer kept. */
export function takeStill(key: string): KeptStill | null {
  const entry = stills.get(key);
  if (!entry) return null;
  drop(key);
  return { canvas: entry.canvas, at: entry.at };
}
