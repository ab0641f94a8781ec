import { useEffect, useRef, useState } from "react";
import { civitaiChooseFavoritesDir, civitaiFavoritesDir, civitaiOpenFavoritesDir } from "../bridge/commands";
import { useTexts } from "../i18n/LocaleScope";
import { revealLabel } from "../i18n/reveal";
import { Button } from "../ui/Button";
import { SettingsCard, SettingsRow } from "../ui/Settings";
import type { SettingsCardProps } from "./cardProps";

export function CivitaiSettingsCard({ settings, onError }: Omit<SettingsCardProps, "onUpdate">) {
  const t = useTexts();
  const [path, setPath] = useState<string | null>(null);
  const report = useRef(onError);
  report.current = onError;
  const stored = settings.civitaiFavoritesDir;
  useEffect(() => {
    let ended = false;
    civitaiFavoritesDir().then(
      (dir) => {
        if (!ended) setPath(dir);
      },
      (error) => {
        if (!ended) report.current(error);
      },
    );
    return () => {
      ended = true;
    };
  }, [stored]);

  const choose = () =>
    void civitaiChooseFavoritesDir().then((chosen) => {
      if (chosen !== null) setPath(chosen);
    }, onError);

  return (
    <SettingsCard title="Civitai">
      <SettingsRow label={t.settings.civitai.favoritesLocation} description={path ?? " "}>
        <Button onClick={() => void civitaiOpenFavoritesDir().catch(onError)}>{revealLabel(t)}</Button>
        <Button onClick={choose}>{t.settings.civitai.change}</Button>
      </SettingsRow>
    </SettingsCard>
  );
}
