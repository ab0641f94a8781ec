import { useEffect, useRef, useState } from "react";
import { startupSetLaunchAtLogin, startupState } from "../bridge/commands";
import { useTexts } from "../i18n/LocaleScope";
import { SettingsCard, SettingsRow } from "../ui/Settings";
import { Switch } from "../ui/Switch";
import type { SettingsCardProps } from "./cardProps";

export function StartupCard({ settings, onUpdate, onError }: SettingsCardProps) {
  const t = useTexts();
  const s = t.settings.startup;
  // Unknown until the query answers; a failed query leaves both switches disabled.
  const [launchAtLogin, setLaunchAtLogin] = useState<boolean | null>(null);
  const alive = useRef(true);
  const report = useRef(onError);
  report.current = onError;
  useEffect(() => {
    alive.current = true;
    startupState().then(
      (state) => {
        if (alive.current) setLaunchAtLogin(state.launchAtLogin);
      },
      (error) => {
        if (alive.current) report.current(error);
      },
    );
    return () => {
      alive.current = false;
    };
  }, []);

  const setLaunch = (enabled: boolean) =>
    void startupSetLaunchAtLogin(enabled).then((state) => {
      if (alive.current) setLaunchAtLogin(state.launchAtLogin);
    }, onError);
  const needsLaunch = launchAtLogin !== true;

  return (
    <SettingsCard title={s.title}>
      <SettingsRow label={s.launchAtLogin}>
        <Switch label={s.launchAtLogin} checked={launchAtLogin === true} disabled={launchAtLogin === null} onChange={setLaunch} />
      </SettingsRow>
      <SettingsRow label={s.desktopOnStartup} description={needsLaunch ? s.requiresLaunchAtLogin : undefined} disabled={needsLaunch}>
        <Switch
          label={s.desktopOnStartup}
          checked={settings.desktopBackgroundOnStartup}
          disabled={needsLaunch}
          onChange={(value) => void onUpdate({ desktopBackgroundOnStartup: value }).catch(onError)}
        />
      </SettingsRow>
    </SettingsCard>
  );
}
