import { jobsDismiss, maintenanceFindDuplicates, maintenanceMoveDuplicates, maintenanceRepairExtensions } from "../bridge/commands";
import { useTexts } from "../i18n/LocaleScope";
import { Button } from "../ui/Button";
import { ProgressBar } from "../ui/ProgressBar";
import { SettingsCard, SettingsRow, StatusText } from "../ui/Settings";
import type { JobsCardProps } from "./cardProps";
import { duplicatesStatus, repairStatus } from "./status";

export function MaintenanceCard({ jobs, onError }: JobsCardProps) {
  const t = useTexts();
  const busy = jobs.running !== null;
  const repair = repairStatus(jobs, t);
  const dedupe = duplicatesStatus(jobs, t);
  const run = (command: () => Promise<void>) => () => void command().catch(onError);
  return (
    <SettingsCard title={t.settings.maintenance.title}>
      <SettingsRow label={t.settings.maintenance.repair} description={<StatusText tone={repair.tone}>{repair.text}</StatusText>}>
        {repair.running ? (
          <ProgressBar className="maintenance-progress" value={repair.progress} label={t.settings.maintenance.repairProgress} />
        ) : (
          <Button disabled={busy} onClick={run(maintenanceRepairExtensions)}>
            {t.settings.maintenance.startRepair}
          </Button>
        )}
      </SettingsRow>
      <SettingsRow
        alignTop
        label={t.settings.maintenance.dedupe}
        description={<StatusText tone={dedupe.tone}>{dedupe.text}</StatusText>}
        extra={
          dedupe.groups.length > 0 && (
            <>
              <Button variant="primary" onClick={run(maintenanceMoveDuplicates)}>
                {t.settings.maintenance.moveToFolder}
              </Button>
              <Button onClick={run(jobsDismiss)}>{t.settings.maintenance.dismiss}</Button>
            </>
          )
        }
      >
        {dedupe.running ? (
          <ProgressBar className="maintenance-progress" value={dedupe.progress} label={t.settings.maintenance.dedupeProgress} />
        ) : (
          <Button disabled={busy} onClick={run(maintenanceFindDuplicates)}>
            {t.settings.maintenance.startDedupe}
          </Button>
        )}
      </SettingsRow>
    </SettingsCard>
  );
}
