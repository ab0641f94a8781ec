import { useTexts } from "../i18n/LocaleScope";
import { IconButton } from "../ui/Button";

/** The page toolbars' full-screen switch: its icon and name say what a press does. */
export function FullScreenButton({ fullscreen, onToggle }: { fullscreen: boolean; onToggle: () => void }) {
  const t = useTexts();
  return fullscreen ? (
    <IconButton icon="shrink" label={t.common.exitFullscreen} onClick={onToggle} />
  ) : (
    <IconButton icon="expand" label={t.common.fullscreen} onClick={onToggle} />
  );
}
