import type { Settings } from "../bridge/types";
import type { PatchRequest } from "../boot/liveSettings";

export interface SettingsPageProps {
  settings: Settings;
  version: string;
  dataDir: string;
  updateSettings: (request: PatchRequest) => Promise<Settings>;
}

// The settings cards arrive with their own change; until then the section is an empty page.
export function SettingsPage(_: SettingsPageProps) {
  return <div className="page" data-page="settings" />;
}
