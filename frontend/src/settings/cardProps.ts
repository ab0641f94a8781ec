import type { AppError } from "../bridge/callCommand";
import type { JobsStatus, Settings } from "../bridge/types";
import type { PatchRequest } from "../boot/liveSettings";

export type OnError = (error: AppError) => void;

export interface JobsCardProps {
  jobs: JobsStatus;
  onError: OnError;
}

export interface SettingsCardProps {
  settings: Settings;
  onUpdate: (request: PatchRequest) => Promise<Settings>;
  onError: OnError;
}
