import { useCallback, useLayoutEffect, useMemo, useState } from "react";
import type { MainSection, Settings } from "../bridge/types";
import { useWatchEvent } from "../bridge/watch";
import type { PatchRequest } from "../boot/liveSettings";
import { CivitaiBoard } from "../views/CivitaiBoard";
import { LibraryPage } from "../views/LibraryPage";
import { SettingsPage } from "../views/SettingsPage";
import { useHeaderVisibility } from "./headerVisibility";
import { keepSectionInAddress } from "./sectionAddress";
import { SectionNav } from "./SectionNav";
import type { ToolbarHost } from "./ToolbarSlot";
import "./MainShell.css";

export interface MainShellProps {
  initialSection: MainSection | null;
  settings: Settings;
  version: string;
  dataDir: string;
  updateSettings: (request: PatchRequest) => Promise<Settings>;
}

export function MainShell({ initialSection, settings, version, dataDir, updateSettings }: MainShellProps) {
  const [section, setSection] = useState<MainSection>(initialSection ?? "library");
  const [covered, setCovered] = useState(false);
  const [pinned, setPinned] = useState(false);
  const [header, setHeader] = useState<HTMLElement | null>(null);
  const [host, setHost] = useState<HTMLElement | null>(null);
  const [belowHost, setBelowHost] = useState<HTMLElement | null>(null);
  const { hidden, setHidden } = useHeaderVisibility(section !== "settings" && !pinned, { header, belowHost });

  const navigate = useCallback(
    (next: MainSection) => {
      setSection(next);
      // The page that covered the window has ended with the switch.
      setCovered(false);
      setPinned(false);
      setHidden(false);
    },
    [setHidden],
  );
  useWatchEvent("main-navigate", navigate);
  useLayoutEffect(() => keepSectionInAddress(section), [section]);

  const toolbar = useMemo<ToolbarHost>(() => ({ host, belowHost, setHidden, setCovered, setPinned }),
    [host, belowHost, setHidden],
  );
  const shown = !hidden && !covered;

  let page;
  switch (section) {
    case "library":
      page = <LibraryPage settings={settings} toolbar={toolbar} onOpenSettings={() => navigate("settings")} />;
      break;
    case "civitai":
      page = <CivitaiBoard settings={settings} toolbar={toolbar} updateSettings={updateSettings} />;
      break;
    case "settings":
      page = <SettingsPage settings={settings} version={version} dataDir={dataDir} updateSettings={updateSettings} />;
      break;
  }

  return (
    <div className="main-shell">
      <div className="shell-page" key={section}>
        {page}
      </div>
      <header ref={setHeader} className={shown ? "shell-header" : "shell-header is-hidden"} inert={!shown}>
        <div className="shell-capsule glass">
          <SectionNav current={section} onNavigate={navigate} />
          <div ref={setHost} className="shell-actions" />
        </div>
        <div ref={setBelowHost} className="shell-below" />
      </header>
    </div>
  );
}
