import { useCallback, useLayoutEffect, useState, useSyncExternalStore } from "react";
import { appBoot } from "../bridge/commands";
import type { BootPayload } from "../bridge/types";
import { watchEvent } from "../bridge/watch";
import { LocaleScope } from "../i18n/LocaleScope";
import { resolveLocale } from "../i18n/texts";
import { MainShell } from "../shell/MainShell";
import { CarouselView } from "../views/CarouselView";
import { createLiveSettings } from "./liveSettings";
import { applyTheme, resolveTheme, useSystemDark } from "./theme";

export function RootView({ payload }: { payload: BootPayload }) {
  const [live] = useState(() => createLiveSettings(payload.settings));
  const settings = useSyncExternalStore(live.subscribe, live.get);
  // A change sent between the boot payload and this subscription would be lost: once subscribed,
  // the settings are read again. The main window asks with an empty update, since its second
  // "app_boot" would take the section left pending for it; the other windows never take one.
  const reread = useCallback(() => {
    const read = payload.window === "main" ? live.update({}) : appBoot().then((again) => again.settings);
    read.then(live.replace, () => {});
  }, [live, payload.window]);
  watchEvent("settings-changed", live.replace, reread);

  const systemDark = useSystemDark();
  const theme = resolveTheme(settings.theme, systemDark);
  useLayoutEffect(() => applyTheme(theme), [theme]);

  let view = null;
  switch (payload.window) {
    case "main":
      view = (
        <MainShell
          initialSection={payload.section}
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
