import { useEffect, useRef, useState } from "react";
import { useTexts } from "../i18n/LocaleScope";
import "./ColumnWidthSlider.css";

const commitDelay = 150;

export function ColumnWidthSlider({ value, onCommit }: { value: number; onCommit: (value: number) => void }) {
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
          setDraft({ value: next, from: value });
          window.clearTimeout(timer.current);
          timer.current = window.setTimeout(() => commit.current(next), commitDelay);
        }}
      />
      <span className="column-width-value">{shown} px</span>
    </div>
  );
}
