import { useState } from "react";
import { appOpenDataDir, updateCheck, updateInstall } from "../bridge/commands";
import { useWatchEvent } from "../bridge/watch";
import { useTexts } from "../i18n/LocaleScope";
import { revealLabel } from "../i18n/reveal";
import { Button } from "../ui/Button";
import { SettingsCard, SettingsRow, StatusText } from "../ui/Settings";
import type { OnError } from "./cardProps";
import { downloadProgress, updateStatus, type UpdateState } from "./status";

export function AboutCard({ version, dataDir, onError }: { version: string; dataDir: string; onError: OnError }) {
  const t = useTexts();
  const a = t.settings.about;
  const [state, setState] = useState<UpdateState>({ kind: "idle" });
  // A download started before this card was shown still reports here.
  useWatchEvent("update-progress", ({ downloaded, total }) => setState({ kind: "installing", progress: downloadProgress(downloaded, total) }));

  const check = () => {
    setState({ kind: "checking" });
    updateCheck().then(
      (info) => setState(info === null ? { kind: "latest" } : { kind: "available", version: info.version }),
      (error) => setState({ kind: "error", message: error.message }),
    );
  };
  const install = () => {
    setState({ kind: "installing", progress: null });
    // Success needs nothing here: the application restarts.
    updateInstall().catch((error) => setState({ kind: "error", message: error.message }));
  };
  const status = updateStatus(state, t);

  return (
    <SettingsCard title={a.title}>
      <SettingsRow label={a.version(version)} description={<StatusText tone={status.tone}>{status.text}</StatusText>}>
        {state.kind === "available" ? (
          <Button variant="primary" onClick={install}>
            {a.installAndRestart}
          </Button>
        ) : (
          <Button disabled={state.kind === "checking" || state.kind === "installing"} onClick={check}>
            {state.kind === "checking" ? a.checkingButton : state.kind === "installing" ? a.installingButton : a.checkForUpdates}
          </Button>
        )}
      </SettingsRow>
      <SettingsRow label={a.dataLocation} description={dataDir}>
        <Button onClick={() => void appOpenDataDir().catch(onError)}>{revealLabel(t)}</Button>
      </SettingsRow>
    </SettingsCard>
  );
}
