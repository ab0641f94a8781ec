// Civitai serves smaller renditions when the "/original=true/" path segment is rewritten. The page
// asks for images just wide enough for the tile so a grid never downloads full-size files.
const renditionSegment = "/original=true/";
const widthStep = 64;

export function variantWidth(displayWidth: number, pixelRatio: number, itemWidth: number): number {
  const ratio = Math.min(2, Math.max(1, pixelRatio));
  const width = Math.ceil((displayWidth * ratio) / widthStep) * widthStep;
  return itemWidth > 1 ? Math.min(width, itemWidth) : width;
}

function rewrite(url: string, displayWidth: number, replacement: (width: number) => string, pixelRatio: number, itemWidth: number): string | null {
  if (!url.includes(renditionSegment) || !(displayWidth > 0)) return null;
  return url.replace(renditionSegment, replacement(variantWidth(displayWidth, pixelRatio, itemWidth)));
}

export function sizedImageUrl(url: string, displayWidth: number, pixelRatio: number, itemWidth: number): string {
  return rewrite(url, displayWidth, (n) => `/width=${n}/`, pixelRatio, itemWidth) ?? url;
}

export function clipUrl(url: string, displayWidth: number, itemWidth: number): string {
  return rewrite(url, displayWidth, (n) => `/transcode=true,width=${n}/`, 1, itemWidth) ?? url;
}

export function stillFrameUrl(url: string, displayWidth: number, pixelRatio: number, itemWidth: number): string | null {
  const rewritten = rewrite(url, displayWidth, (n) => `/anim=false,transcode=true,width=${n}/`, pixelRatio, itemWidth);
  if (rewritten === null) return null;
  const cut = rewritten.lastIndexOf("/") + 1;
  const name = rewritten.slice(cut);
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  return `${rewritten.slice(0, cut)}${stem}.jpeg`;
}
