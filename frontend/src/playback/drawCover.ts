/** The part of a frame that `object-fit: cover` shows in a box: the frame scaled to fill it, centred. */
export function coverCrop(frameWidth: number, frameHeight: number, boxWidth: number, boxHeight: number) {
  const scale = Math.max(boxWidth / frameWidth, boxHeight / frameHeight);
  const width = Math.min(frameWidth, boxWidth / scale);
  const height = Math.min(frameHeight, boxHeight / scale);
  return { x: (frameWidth - width) / 2, y: (frameHeight - height) / 2, width, height };
}

/**
 * Draws the video's current frame into the canvas as the video shows it in its box, at the box's
 * size in device pixels: the still costs a tile's pixels, not a frame's. False when there is no
 * frame yet or the engine draws nothing.
 */
export function drawCover(video: HTMLVideoElement, canvas: HTMLCanvasElement): boolean {
  const scale = window.devicePixelRatio || 1;
  const width = Math.round(video.clientWidth * scale);
  const height = Math.round(video.clientHeight * scale);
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
