/** Where a paused video that has not played shows its picture: the frame at 0.1 s, not the blank before it. */
export const firstFrameSeconds = 0.1;

/** The URL with a start fragment after the encoded URL: the video loads at `seconds` and, paused, shows that frame. */
export function startAtUrl(url: string, seconds: number): string {
  return `${url}#t=${seconds}`;
}

export function firstFrameUrl(url: string): string {
  return startAtUrl(url, firstFrameSeconds);
}
