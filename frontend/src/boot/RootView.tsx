import { useLayoutEffect, useState, useSyncExternalStore } from "react";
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
  watchEvent("settings-changed", live.replace);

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
