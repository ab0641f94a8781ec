import { jobsCancel, libraryAddFolder, libraryRemoveFolder, libraryRescan } from "../bridge/commands";
import type { LibraryFolder } from "../bridge/types";
import { useWatchFolders } from "../bridge/watch";
import { formatNumber } from "../i18n/format";
import { useTexts } from "../i18n/LocaleScope";
import { Button, IconButton } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { ProgressBar } from "../ui/ProgressBar";
import { SettingsCard } from "../ui/Settings";
import type { JobsCardProps } from "./cardProps";
import { jobProgress } from "./status";

function FolderRow({ folder, onRemove }: { folder: LibraryFolder; onRemove: () => void }) {
  const t = useTexts();
  return (
    <div className="settings-row folder-row">
      <Icon icon="folder" size={18} />
      <span className="folder-row-path" title={folder.path}>
        {folder.path}
      </span>
      <span className="folder-row-count">{formatNumber(folder.mediaCount)}</span>
      <IconButton icon="cross" size="small" label={t.settings.library.removeFolder(folder.path)} onClick={onRemove} />
    </div>
  );
}

export function LibrarySettingsCard({ jobs, onError }: JobsCardProps) {
  const t = useTexts();
  const { folders, reload } = useWatchFolders();
  const scan = jobs.running?.kind === "scan" ? jobs.running : null;
  const progress = scan ? jobProgress(scan) : null;
  const total = folders.reduce((sum, folder) => sum + folder.mediaCount, 0);

  // Removing asks nothing: the files stay on disk and adding the folder again brings them back.
  const remove = (folder: LibraryFolder) => void libraryRemoveFolder(folder.id).then(reload, onError);
  const add = () =>
    void libraryAddFolder().then((added) => {
      if (added !== null) reload();
    }, onError);

  return (
    <SettingsCard title={t.settings.library.title} note={t.settings.library.note}>
      {folders.map((folder) => (
        <FolderRow key={folder.id} folder={folder} onRemove={() => remove(folder)} />
      ))}
      <div className="settings-row library-footer">
        <Button icon="folderAdd" onClick={add}>
          {t.common.addFolder}
        </Button>
        <span className="library-footer-status">
          {scan ? (
            <>
              <span className="library-footer-text">
                {progress === null ? t.settings.library.scanning(scan.processed) : t.settings.library.scanningPercent(Math.floor(progress * 100))}
              </span>
              <ProgressBar className="library-scan-progress" value={progress} label={t.library.scanProgress} />
              <Button onClick={() => void jobsCancel().catch(onError)}>{t.common.cancel}</Button>
            </>
          ) : (
            <>
              {folders.length > 0 && <span className="library-footer-text">{t.settings.library.total(total)}</span>}
              <Button disabled={jobs.running !== null || folders.length === 0} onClick={() => void libraryRescan().catch(onError)}>
                {t.settings.library.rescan}
              </Button>
            </>
          )}
        </span>
      </div>
    </SettingsCard>
  );
}
