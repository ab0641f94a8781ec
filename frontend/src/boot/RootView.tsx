import { useCallback, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { appBoot, settingsUpdate } from "../bridge/commands";
import type { BootPayload, Settings } from "../bridge/types";
import { useWatchEvent } from "../bridge/watch";
import { LocaleScope } from "../i18n/LocaleScope";
import { resolveLocale } from "../i18n/texts";
import { MainShell } from "../shell/MainShell";
import { sectionInAddress } from "../shell/sectionAddress";
import { CarouselView } from "../views/CarouselView";
import { createLiveSettings } from "./liveSettings";
import { applyTheme, resolveTheme, useSystemDark } from "./theme";

export function RootView({ payload }: { payload: BootPayload }) {
  const [live] = useState(() => createLiveSettings(payload.settings));
  const settings = useSyncExternalStore(live.subscribe, live.get);
  // A change sent between the boot payload and this subscription would be lost: once subscribed,
  // the settings are read again. The main window asks with an empty update, since its second
  // "app_boot" would take the section left pending for it; the other windows never take one.
  // A change heard while that read is on its way is newer than what the read returns, so the read's
  // answer then goes unused.
  const changesHeard = useRef(0);
  const changed = useCallback(
    (next: Settings) => {
      changesHeard.current += 1;
      live.replace(next);
    },
    [live],
  );
  const reread = useCallback(() => {
    const heard = changesHeard.current;
    const read = payload.window === "main" ? settingsUpdate({}) : appBoot().then((again) => again.settings);
    read.then((next) => {
      if (changesHeard.current === heard) live.replace(next);
    }, () => {});
  }, [live, payload.window]);
  useWatchEvent("settings-changed", changed, reread);

  const systemDark = useSystemDark();
  const theme = resolveTheme(settings.theme, systemDark);
  useLayoutEffect(() => applyTheme(theme), [theme]);

  let view = null;
  switch (payload.window) {
    case "main":
      view = (
        <MainShell
          initialSection={sectionInAddress()}
          settings={settings}
          version={payload.version}
          dataDir={payload.dataDir}
          updateSettings={live.update}
        />
      );
      break;
    case "carousel":
      view = <CarouselView settings={settings} mode="window" />;
      break;
    case "desktop":
      view = <CarouselView settings={settings} mode="desktop" />;
      break;
  }
  return <LocaleScope locale={resolveLocale(settings.language, payload.systemLocale)}>{view}</LocaleScope>;
}
