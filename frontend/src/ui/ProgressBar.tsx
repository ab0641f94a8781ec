import "./ProgressBar.css";

/** The shown percentage of a fraction, clamped to 0..100; null stays indeterminate. */
export function progressPercent(value: number | null): number | null {
  return value === null ? null : Math.round(Math.min(1, Math.max(0, value)) * 100);
}

export function ProgressBar({ value, label, className }: { value: number | null; label: string; className?: string }) {
  const percent = progressPercent(value);
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent ?? undefined}
      className={["progress", percent === null && "is-indeterminate", className].filter(Boolean).join(" ")}
    >
      <div className="progress-fill" style={percent === null ? undefined : { width: `${percent}%` }} />
    </div>
  );
}
