import type { Settings } from "../bridge/types";
import type { PatchRequest } from "../boot/liveSettings";
import type { ToolbarHost } from "../shell/ToolbarSlot";

export interface CivitaiPageProps {
  settings: Settings;
  toolbar: ToolbarHost;
  updateSettings: (request: PatchRequest) => Promise<Settings>;
}

// The Civitai board arrives with its own change; until then the section is an empty page.
export function CivitaiPage(_: CivitaiPageProps) {
  return <div className="page" data-page="civitai" />;
}
