import type { MediaItem } from "../../bridge/types";
import type { AppError } from "../../bridge/callCommand";
import { mediaCopyPath, mediaOpen, mediaReveal } from "../../bridge/commands";
import { fileName } from "../../i18n/format";
import { useTexts } from "../../i18n/LocaleScope";
import { revealLabel } from "../../i18n/reveal";
import { ContextMenu } from "../../ui/ContextMenu";

export interface FileMenuProps {
  item: MediaItem;
  x: number;
  y: number;
  onClose: () => void;
  showToast: (message: string) => void;
}

export function FileMenu({ item, x, y, onClose, showToast }: FileMenuProps) {
  const t = useTexts();
  const failed = (error: AppError) => showToast(error.message);
  return (
    <ContextMenu
      x={x}
      y={y}
      label={t.library.fileActions}
      title={fileName(item.path)}
      onClose={onClose}
      items={[
        { label: revealLabel(t), icon: "folderOpen", onSelect: () => void mediaReveal(item.id).catch(failed) },
        { label: t.library.openWithDefaultApp, icon: "openExternal", onSelect: () => void mediaOpen(item.id).catch(failed) },
        {
          label: t.library.copyPath,
          icon: "copy",
          onSelect: () => void mediaCopyPath(item.id).then(() => showToast(t.library.pathCopied), failed),
        },
      ]}
    />
  );
}
