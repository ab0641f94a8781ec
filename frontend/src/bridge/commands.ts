// One wrapper per native command. Optional keys are left out of the argument object, never sent as
// null: the native decoders treat a missing key as absent, and the page must not depend on how a
// null would be read.
import { callCommand } from "./callCommand";
import type {
  BootPayload,
  CivitaiPage,
  CivitaiQuery,
  JobsStatus,
  LibraryFolder,
  MediaCursor,
  MediaItem,
  MediaKind,
  MediaPage,
  Settings,
  SettingsPatch,
  StartupState,
  UpdateInfo,
} from "./types";

export interface LibraryPageQuery {
  limit: number;
  kind?: MediaKind | undefined;
  cursor?: MediaCursor | undefined;
}

export interface CivitaiImagesQuery {
  period: CivitaiQuery["period"];
  sort: CivitaiQuery["sort"];
  browsingLevel: number;
  cursor?: string | undefined;
}

/** Copies the object without the keys whose value is undefined or null. */
function present<T extends object>(value: T): Partial<T> {
  const out: Partial<T> = {};
  for (const key of Object.keys(value) as (keyof T)[]) {
    const item = value[key];
    if (item !== undefined && item !== null) out[key] = item;
  }
  return out;
}

export const appBoot = () => callCommand<BootPayload>("app_boot");
export const settingsUpdate = (patch: SettingsPatch) =>
  callCommand<Settings>("settings_update", { patch: present(patch) });
export const libraryFolders = () => callCommand<LibraryFolder[]>("library_folders");
export const libraryAddFolder = () => callCommand<LibraryFolder | null>("library_add_folder");
export const libraryRemoveFolder = (id: number) => callCommand<void>("library_remove_folder", { id });
export const libraryRescan = () => callCommand<void>("library_rescan");
export const libraryPage = (query: LibraryPageQuery) =>
  callCommand<MediaPage>("library_page", { query: present(query) });
export const libraryRandom = () => callCommand<MediaItem[]>("library_random", { kind: "image", limit: 600 });
export const jobsSnapshot = () => callCommand<JobsStatus>("jobs_snapshot");
export const jobsCancel = () => callCommand<void>("jobs_cancel");
export const jobsDismiss = () => callCommand<void>("jobs_dismiss");
export const maintenanceRepairExtensions = () => callCommand<void>("maintenance_repair_extensions");
export const maintenanceFindDuplicates = () => callCommand<void>("maintenance_find_duplicates");
export const maintenanceMoveDuplicates = () => callCommand<void>("maintenance_move_duplicates").then(() => undefined);
export const mediaReveal = (id: number) => callCommand<void>("media_reveal", { id });
export const mediaOpen = (id: number) => callCommand<void>("media_open", { id });
export const mediaCopyPath = (id: number) => callCommand<void>("media_copy_path", { id });
export const civitaiImages = (query: CivitaiImagesQuery) =>
  callCommand<CivitaiPage>("civitai_images", { query: present(query) });
export const civitaiSetFavorite = (id: number, url: string, favorite: boolean) =>
  callCommand<boolean>("civitai_set_favorite", { id, url, favorite });
export const civitaiFavoritesDir = () => callCommand<string>("civitai_favorites_dir");
export const civitaiChooseFavoritesDir = () => callCommand<string | null>("civitai_choose_favorites_dir");
export const civitaiOpenFavoritesDir = () => callCommand<void>("civitai_open_favorites_dir");
export const carouselOpen = () => callCommand<void>("carousel_open");
export const windowSetFullscreen = (fullscreen: boolean) =>
  callCommand<void>("window_set_fullscreen", { fullscreen });
export const startupState = () => callCommand<StartupState>("startup_state");
export const startupSetLaunchAtLogin = (enabled: boolean) =>
  callCommand<StartupState>("startup_set_launch_at_login", { enabled });
export const updateCheck = () => callCommand<UpdateInfo | null>("update_check");
export const updateInstall = () => callCommand<void>("update_install");
export const appOpenDataDir = () => callCommand<void>("app_open_data_dir");
