/** The part of a frame that `object-fit: cover` shows in a box: the frame scaled to fill it, centred. */
export function coverCrop(frameWidth: number, frameHeight: number, boxWidth: number, boxHeight: number) {
  const scale = Math.max(boxWidth / frameWidth, boxHeight / frameHeight);
  const width = Math.min(frameWidth, boxWidth / scale);
  const height = Math.min(frameHeight, boxHeight / scale);
  return { x: (frameWidth - width) / 2, y: (frameHeight - height) / 2, width, height };
}

/** The element's box in device pixels. */
function deviceBox(element: HTMLElement) {
  const scale = window.devicePixelRatio || 1;
  return { width: Math.round(element.clientWidth * scale), height: Math.round(element.clientHeight * scale) };
}

/**
 * Draws the video's current frame into the canvas as the video shows it in its box, at the box's
 * size in device pixels: the still costs a tile's pixels, not a frame's. False when there is no
 * frame yet or the engine draws nothing.
 */
export function drawCover(video: HTMLVideoElement, canvas: HTMLCanvasElement): boolean {
  const { width, height } = deviceBox(video);
  const { videoWidth, videoHeight } = video;
  if (video.readyState < 2 || videoWidth <= 0 || videoHeight <= 0 || width <= 0 || height <= 0) return false;
  const context = canvas.getContext("2d");
  if (!context) return false;
  canvas.width = width;
  canvas.height = height;
  const crop = coverCrop(videoWidth, videoHeight, width, height);
  try {
    context.drawImage(video, crop.x, crop.y, crop.width, crop.height, 0, 0, width, height);
  } catch {
    return false;
  }
  return true;
}

/**
 * Draws a still drawn earlier (by `drawCover`, for a box of the same shape) over the whole canvas, at
 * the canvas's own size in device pixels. False when there is nothing to draw on.
 */
export function copyCover(still: HTMLCanvasElement, canvas: HTMLCanvasElement): boolean {
  const box = deviceBox(canvas);
  const width = box.width || still.width;
  const height = box.height || still.height;
  const context = canvas.getContext("2d");
  if (!context || width <= 0 || height <= 0) return false;
  canvas.width = width;
  canvas.height = height;
  context.drawImage(still, 0, 0, width, height);
  return true;
}
