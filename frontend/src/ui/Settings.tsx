import { useId, useLayoutEffect, useRef, type ReactNode } from "react";
import { Phrased } from "./Phrased";
import "./Settings.css";

export interface SettingsRowProps {
  label: string;
  description?: ReactNode;
  extra?: ReactNode;
  alignTop?: boolean;
  disabled?: boolean;
  children?: ReactNode;
}

export function SettingsRow({ label, description, extra, alignTop = false, disabled = false, children }: SettingsRowProps) {
  // The description wraps to two lines at most; the whole text, whatever element carries it (a
  // status line, a path), is the tooltip.
  const describe = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const element = describe.current;
    if (!element) return;
    const text = element.textContent?.trim() ?? "";
    if (text) element.title = text;
    else element.removeAttribute("title");
  });
  const classes = ["settings-row", alignTop && "is-top", disabled && "is-disabled"].filter(Boolean).join(" ");
  return (
    <div className={classes}>
      <div className="settings-row-text">
        <div className="settings-row-label">{label}</div>
        {description && (
          <div ref={describe} className="settings-row-description">
            {typeof description === "string" ? <Phrased text={description} /> : description}
          </div>
        )}
        {extra && <div className="settings-row-extra">{extra}</div>}
      </div>
      {children && <div className="settings-row-control">{children}</div>}
    </div>
  );
}

export function SettingsCard({ title, note, children }: { title: string; note?: ReactNode; children?: ReactNode }) {
  const heading = useId();
  return (
    <section className="settings-card" aria-labelledby={heading}>
      <h2 id={heading} className="settings-card-title">
        {title}
      </h2>
      <div className="settings-card-body">{children}</div>
      {note && <div className="settings-card-note">{typeof note === "string" ? <Phrased text={note} /> : note}</div>}
    </section>
  );
}

export type StatusTone = "normal" | "ok" | "error" | "accent";

export function StatusText({ tone, children }: { tone: StatusTone; children?: ReactNode }) {
  return (
    <span className={`status-text status-${tone}`} role={tone === "error" ? "alert" : undefined}>
      {typeof children === "string" ? <Phrased text={children} /> : children}
    </span>
  );
}
