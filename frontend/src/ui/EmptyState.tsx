import type { ReactNode } from "react";
import { Icon, type IconRole } from "./Icon";
import { Phrased } from "./Phrased";
import "./EmptyState.css";

export interface EmptyStateProps {
  icon?: IconRole | undefined;
  title: string;
  description?: string | undefined;
  hint?: string | undefined;
  actions?: ReactNode;
}

export function EmptyState({ icon, title, description, hint, actions }: EmptyStateProps) {
  return (
    <div className="empty-state">
      {icon && (
        <div className="empty-state-icon">
          <Icon icon={icon} size={30} strokeWidth={1.5} />
        </div>
      )}
      <h1 className="empty-state-title">{title}</h1>
      {description && (
        <p className="empty-state-description">
          <Phrased text={description} />
        </p>
      )}
      {actions && <div className="empty-state-actions">{actions}</div>}
      {hint && (
        <p className="empty-state-hint">
          <Phrased text={hint} />
        </p>
      )}
    </div>
  );
}
