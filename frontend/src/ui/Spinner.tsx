import "./Spinner.css";

export function Spinner({ size = 16 }: { size?: number }) {
  return (
    <svg className="spinner" width={size} height={size} viewBox="0 0 20 20" aria-hidden="true" focusable="false">
      <circle cx="10" cy="10" r="7" fill="none" stroke="var(--line-strong)" strokeWidth="2.4" />
      <circle
        cx="10"
        cy="10"
        r="7"
        fill="none"
        stroke="var(--accent)"
        strokeWidth="2.4"
        strokeLinecap="round"
        strokeDasharray="14 44"
      />
    </svg>
  );
}
