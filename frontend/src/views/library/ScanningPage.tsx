import type { RunningJob } from "../../bridge/types";
import { formatNumber } from "../../i18n/format";
import { useTexts } from "../../i18n/LocaleScope";
import { Button } from "../../ui/Button";
import { Phrased } from "../../ui/Phrased";
import { ProgressBar } from "../../ui/ProgressBar";

export function ScanningPage({ scan, onCancel }: { scan: RunningJob; onCancel: () => void }) {
  const t = useTexts();
  const { processed, total, current } = scan;
  const fraction = total !== null && total > 0 ? processed / total : null;
  return (
    <div className="scanning-page">
      <h1 className="scanning-title">{t.library.scanningTitle}</h1>
      <p className="scanning-description">
        <Phrased text={t.library.scanningDescription} />
      </p>
      <ProgressBar className="scanning-progress" value={fraction} label={t.library.scanProgress} />
      <div className="scanning-detail">
        <span className="scanning-current">{current ?? ""}</span>
        <span>{total !== null ? `${formatNumber(processed)} / ${formatNumber(total)}` : formatNumber(processed)}</span>
      </div>
      <Button className="scanning-cancel" onClick={onCancel}>
        {t.library.cancelScan}
      </Button>
    </div>
  );
}
