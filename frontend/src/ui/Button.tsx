import type { ButtonHTMLAttributes, ReactNode } from "react";
import { Icon, type IconRole } from "./Icon";
import "./Button.css";

type NativeButton = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type" | "children">;

export interface ButtonProps extends NativeButton {
  variant?: "default" | "primary" | "text";
  icon?: IconRole | undefined;
  type?: "button" | "submit" | "reset";
  children?: ReactNode;
}

export function Button({ variant = "default", icon, type = "button", className, children, ...rest }: ButtonProps) {
  return (
    <button {...rest} type={type} className={["btn", `btn-${variant}`, className].filter(Boolean).join(" ")}>
      {icon && <Icon icon={icon} size={16} />}
      {children}
    </button>
  );
}

export interface IconButtonProps extends NativeButton {
  icon: IconRole;
  label: string;
  size?: "default" | "small";
  active?: boolean;
  type?: "button" | "submit" | "reset";
}

export function IconButton({ icon, label, size = "default", active = false, type = "button", className, ...rest }: IconButtonProps) {
  const classes = ["icon-btn", size === "small" && "icon-btn-small", active && "is-active", className];
  return (
    <button {...rest} type={type} aria-label={label} title={label} className={classes.filter(Boolean).join(" ")}>
      <Icon icon={icon} size={size === "small" ? 14 : 18} />
    </button>
  );
}

export function ToolbarDivider() {
  return <span className="toolbar-divider" aria-hidden="true" />;
}
