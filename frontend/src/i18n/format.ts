// Formatters shared by the three text tables. Numbers use en-US digit grouping in every language.

const grouping = new Intl.NumberFormat("en-US", { maximumFractionDigits: 20 });

export function formatNumber(value: number): string {
  return grouping.format(value);
}

export function pluralEn(count: number, singular: string, plural: string): string {
  return `${formatNumber(count)} ${count === 1 ? singular : plural}`;
}

const two = (n: number) => String(n).padStart(2, "0");

export function formatDuration(ms: number): string {
  // Rounding to whole seconds comes first, so 59,500 ms reads 1:00, not 0:60.
  const total = Math.max(0, Math.round(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

export function formatDate(epochMs: number): string {
  const d = new Date(epochMs);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

const units = ["B", "KB", "MB", "GB", "TB"] as const;

export function formatSize(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${value} B` : `${value.toFixed(1)} ${units[unit]}`;
}

export function fileName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const last = path.slice(cut + 1);
  return last === "" ? path : last;
}

/** The parts of a catalogued item that its meta line shows. */
export interface MediaMetaSource {
  width: number;
  height: number;
  modifiedAt: number;
  durationMs: number | null;
}

export function mediaMeta(item: MediaMetaSource): string {
  const parts: string[] = [];
  if (item.width > 0 && item.height > 0) parts.push(`${item.width} × ${item.height}`);
  parts.push(formatDate(item.modifiedAt));
  if (item.durationMs !== null) parts.push(formatDuration(item.durationMs));
  return parts.join(" · ");
}
