// The wire shapes the page reads from and sends to the native side.
import type { LanguagePreference, LanguageTag } from "../i18n/texts";

export type ThemePreference = "system" | "dark" | "light";
export type VideoPlayback = "autoplay" | "hover" | "poster";
export type CivitaiPeriod = "day" | "week" | "month" | "year" | "allTime";
export type CivitaiSort = "mostReactions" | "mostComments" | "mostCollected" | "newest" | "oldest";
export type WindowKind = "main" | "carousel" | "desktop";
export type MainSection = "library" | "civitai" | "settings";
export type MediaKind = "image" | "video";
export type JobKind = "scan" | "repairExtensions" | "findDuplicates" | "moveDuplicates";

export interface Settings {
  theme: ThemePreference;
  language: LanguagePreference;
  tileGap: boolean;
  minColumnWidth: number;
  libraryVideoPlayback: VideoPlayback;
  civitaiVideoPlayback: VideoPlayback;
  civitaiPeriod: CivitaiPeriod;
  civitaiSort: CivitaiSort;
  civitaiBrowsingLevel: number;
  civitaiFavoritesDir: string | null;
  desktopBackgroundOnStartup: boolean;
}

/** Every settings key but the favourites folder, each optional; absent keys are left out. */
export type SettingsPatch = Partial<Omit<Settings, "civitaiFavoritesDir">>;

export interface BootPayload {
  window: WindowKind;
  version: string;
  settings: Settings;
  systemLocale: LanguageTag;
  section: MainSection | null;
  dataDir: string;
}

export interface LibraryFolder {
  id: number;
  path: string;
  mediaCount: number;
}

export interface MediaItem {
  id: number;
  path: string;
  kind: MediaKind;
  width: number;
  height: number;
  durationMs: number | null;
  size: number;
  modifiedAt: number;
}

export interface MediaCursor {
  modifiedAt: number;
  id: number;
}

export interface MediaPage {
  items: MediaItem[];
  nextCursor: MediaCursor | null;
  total: number | null;
}

export interface RunningJob {
  kind: JobKind;
  processed: number;
  total: number | null;
  current: string | null;
}

export interface DuplicateFile {
  id: number;
  path: string;
  size: number;
  modifiedAt: number;
}

export interface DuplicateGroup {
  keep: DuplicateFile;
  duplicates: DuplicateFile[];
}

export type JobOutcome =
  | { kind: "scan"; added: number; updated: number; removed: number; cancelled: boolean }
  | { kind: "repairExtensions"; renamed: number; failed: number; cancelled: boolean }
  | { kind: "findDuplicates"; groups: DuplicateGroup[]; cancelled: boolean }
  | { kind: "moveDuplicates"; moved: number; failed: number; cancelled: boolean }
  | { kind: "failed"; job: JobKind; message: string };

export interface JobsStatus {
  running: RunningJob | null;
  last: JobOutcome | null;
}

export interface CivitaiQuery {
  period: CivitaiPeriod;
  sort: CivitaiSort;
  browsingLevel: number;
  cursor?: string;
}

export interface CivitaiImage {
  id: number;
  url: string;
  blurHash: string | null;
  width: number;
  height: number;
  kind: MediaKind;
  favorite: boolean;
}

export interface CivitaiPage {
  items: CivitaiImage[];
  nextCursor: string | null;
}

export interface StartupState {
  launchAtLogin: boolean;
}

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
}

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}
