import type { Settings } from "../bridge/types";
import type { ToolbarHost } from "../shell/ToolbarSlot";

export interface LibraryPageProps {
  settings: Settings;
  toolbar: ToolbarHost;
  onOpenSettings: () => void;
}

// The library grid and preview arrive with their own change; until then the section is an empty page.
export function LibraryPage(_: LibraryPageProps) {
  return <div className="page" data-page="library" />;
}
