import { useCallback } from "react";
import type { AppError } from "../bridge/callCommand";
import type { Settings } from "../bridge/types";
import type { PatchRequest } from "../boot/liveSettings";
import { useWatchJobs } from "../bridge/watch";
import { useTexts } from "../i18n/LocaleScope";
import { AboutCard } from "../settings/AboutCard";
import { AppearanceCard } from "../settings/AppearanceCard";
import { CivitaiSettingsCard } from "../settings/CivitaiSettingsCard";
import { LibrarySettingsCard } from "../settings/LibrarySettingsCard";
import { MaintenanceCard } from "../settings/MaintenanceCard";
import { StartupCard } from "../settings/StartupCard";
import { ScrollArea } from "../grid/ScrollArea";
import { Toast, useToastState } from "../ui/Toast";
import "../settings/SettingsPage.css";

export interface SettingsPageProps {
  settings: Settings;
  version: string;
  dataDir: string;
  updateSettings: (request: PatchRequest) => Promise<Settings>;
}

export function SettingsPage({ settings, version, dataDir, updateSettings }: SettingsPageProps) {
  const t = useTexts();
  const jobs = useWatchJobs();
  const { toast, show, clear } = useToastState();
  const onError = useCallback((error: AppError) => show(error.message), [show]);
  const cardProps = { settings, onUpdate: updateSettings, onError };
  return (
    <div className="page settings-page" data-page="settings">
      <ScrollArea className="settings-scroll">
        <div className="settings-column">
        <h1 className="settings-title">{t.settings.title}</h1>
        <LibrarySettingsCard jobs={jobs} onError={onError} />
        <MaintenanceCard jobs={jobs} onError={onError} />
        <AppearanceCard {...cardProps} />
        <CivitaiSettingsCard settings={settings} onError={onError} />
        <StartupCard {...cardProps} />
        <AboutCard version={version} dataDir={dataDir} onError={onError} />
        </div>
      </ScrollArea>
      {/* Messages get a band of their own under the scrolling column, so they never lie over a row. */}
      <div className="settings-toast-band">
        <Toast toast={toast} clear={clear} />
      </div>
    </div>
  );
}
