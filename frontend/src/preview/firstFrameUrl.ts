/** A paused video shows the frame at 0.1 s instead of a blank; the fragment goes after the encoded URL. */
export function firstFrameUrl(url: string): string {
  return `${url}#t=0.1`;
}
