import type { Settings, SettingsPatch, ThemePreference, VideoPlayback } from "../bridge/types";
import { useSlowNetworkLatched } from "../civitai/slowNetwork";
import { useTexts } from "../i18n/LocaleScope";
import { languageNames, languageTags, type LanguagePreference } from "../i18n/texts";
import { ColumnWidthSlider } from "../ui/ColumnWidthSlider";
import { SegmentedControl } from "../ui/SegmentedControl";
import { SettingsCard, SettingsRow } from "../ui/Settings";
import { Switch } from "../ui/Switch";
import type { SettingsCardProps } from "./cardProps";

export function AppearanceCard({ settings, onUpdate, onError }: SettingsCardProps) {
  const t = useTexts();
  const a = t.settings.appearance;
  const latched = useSlowNetworkLatched();
  // The controls show the stored settings; a change appears once the update has returned.
  const patch = (change: SettingsPatch) => onUpdate(change).catch(onError);
  const set =
    <K extends keyof SettingsPatch>(key: K) =>
    (value: Settings[K]) =>
      patch({ [key]: value } as SettingsPatch);

  const languages = [{ value: "system" as LanguagePreference, label: a.languageSystem }, ...languageTags.map((tag) => ({ value: tag as LanguagePreference, label: languageNames[tag] }))];
  const themes: { value: ThemePreference; label: string }[] = [
    { value: "system", label: a.themeSystem },
    { value: "dark", label: a.themeDark },
    { value: "light", label: a.themeLight },
  ];
  const playback: { value: VideoPlayback; label: string }[] = [
    { value: "autoplay", label: a.playbackAutoplay },
    { value: "hover", label: a.playbackHover },
    { value: "poster", label: a.playbackPoster },
  ];

  return (
    <SettingsCard title={a.title}>
      <SettingsRow label={a.language}>
        <SegmentedControl label={a.language} options={languages} value={settings.language} onChange={set("language")} />
      </SettingsRow>
      <SettingsRow label={a.theme}>
        <SegmentedControl label={a.theme} options={themes} value={settings.theme} onChange={set("theme")} />
      </SettingsRow>
      <SettingsRow label={a.tileGap} description={a.tileGapDescription}>
        <Switch label={a.tileGap} checked={settings.tileGap} onChange={set("tileGap")} />
      </SettingsRow>
      <SettingsRow label={a.minColumnWidth}>
        <ColumnWidthSlider value={settings.minColumnWidth} onCommit={set("minColumnWidth")} />
      </SettingsRow>
      <SettingsRow label={a.libraryVideo} description={a.libraryVideoDescription}>
        <SegmentedControl label={a.libraryVideo} options={playback} value={settings.libraryVideoPlayback} onChange={set("libraryVideoPlayback")} />
      </SettingsRow>
      <SettingsRow
        label={a.civitaiVideo}
        description={latched && settings.civitaiVideoPlayback === "autoplay" ? a.civitaiVideoSlow : a.civitaiVideoDescription}
      >
        <SegmentedControl label={a.civitaiVideo} options={playback} value={settings.civitaiVideoPlayback} onChange={set("civitaiVideoPlayback")} />
      </SettingsRow>
    </SettingsCard>
  );
}
