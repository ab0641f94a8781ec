import { useEffect, useRef, useState } from "react";
import { useTexts } from "../i18n/LocaleScope";
import "./ColumnWidthSlider.css";

const commitDelay = 150;

/** `onCommit` may answer with the update's outcome: once it has settled, a draft that did not become the setting is dropped. */
export function ColumnWidthSlider({ value, onCommit }: { value: number; onCommit: (value: number) => Promise<unknown> | void }) {
  const texts = useTexts();
  // The moved value is shown only while the incoming value is still the one it was moved from;
  // once the committed setting (or any other change) comes back, the incoming value shows again.
  const [draft, setDraft] = useState<{ value: number; from: number } | null>(null);
  const timer = useRef<number | undefined>(undefined);
  const commit = useRef(onCommit);
  useEffect(() => {
    commit.current = onCommit;
  });
  useEffect(() => () => window.clearTimeout(timer.current), []);

  const shown = draft !== null && draft.from === value ? draft.value : value;
  return (
    <div className="column-width">
      <input
        type="range"
        min={100}
        max={600}
        step={10}
        value={shown}
        aria-label={texts.settings.appearance.minColumnWidth}
        onChange={(event) => {
          const next = Number(event.currentTarget.value);
          const moved = { value: next, from: value };
          setDraft(moved);
          window.clearTimeout(timer.current);
          timer.current = window.setTimeout(() => {
            // A failed update leaves the setting as it was: the slider goes back to the stored
            // value rather than showing one that was never saved.
            const settle = () => setDraft((current) => (current === moved ? null : current));
            void Promise.resolve(commit.current(next)).then(settle, settle);
          }, commitDelay);
        }}
      />
      <span className="column-width-value">{shown} px</span>
    </div>
  );
}
