import { useEffect, useLayoutEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { Icon, type IconRole } from "./Icon";
import "./ContextMenu.css";

export interface ContextMenuItem {
  label: string;
  icon: IconRole;
  onSelect: () => void;
}

export interface ContextMenuProps {
  x: number;
  y: number;
  label: string;
  title?: string | undefined;
  items: readonly ContextMenuItem[];
  onClose: () => void;
}

const margin = 8;

/** Keeps a menu of the given size 8 px inside a window of the given size. */
export function placeMenu(x: number, y: number, menu: { width: number; height: number }, view: { width: number; height: number }) {
  return {
    left: Math.max(margin, Math.min(x, view.width - menu.width - margin)),
    top: Math.max(margin, Math.min(y, view.height - menu.height - margin)),
  };
}

export function ContextMenu({ x, y, label, title, items, onClose }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  useLayoutEffect(() => {
    close.current = onClose;
  });

  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    const rect = element.getBoundingClientRect();
    const { left, top } = placeMenu(x, y, rect, { width: window.innerWidth, height: window.innerHeight });
    element.style.left = `${left}px`;
    element.style.top = `${top}px`;
    element.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, [x, y]);

  useEffect(() => {
    const entries = () => [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    // Capture phase on the window: the menu sees these before any handler of the page does.
    const onPointerDown = (event: PointerEvent) => {
      if (!menu.current?.contains(event.target as Node)) close.current();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        close.current();
      } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        event.stopPropagation();
        const list = entries();
        if (list.length === 0) return;
        const at = list.indexOf(document.activeElement as HTMLElement);
        const step = event.key === "ArrowDown" ? 1 : -1;
        const next = at < 0 ? (step > 0 ? 0 : list.length - 1) : (at + step + list.length) % list.length;
        list[next]?.focus();
      }
    };
    const onDismiss = () => close.current();
    window.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("blur", onDismiss);
    window.addEventListener("resize", onDismiss);
    window.addEventListener("wheel", onDismiss, { capture: true, passive: true });
    return () => {
      window.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("blur", onDismiss);
      window.removeEventListener("resize", onDismiss);
      window.removeEventListener("wheel", onDismiss, { capture: true });
    };
  }, []);

  return createPortal(
    <div
      ref={menu}
      className="context-menu glass"
      role="menu"
      aria-label={label}
      style={{ left: x, top: y }}
      onContextMenu={(event) => event.preventDefault()}
    >
      {title !== undefined && <div className="context-menu-title">{title}</div>}
      {items.map((item, index) => (
        <button
          key={index}
          type="button"
          role="menuitem"
          tabIndex={-1}
          className="context-menu-item"
          onClick={() => {
            close.current();
            item.onSelect();
          }}
        >
          <Icon icon={item.icon} size={16} />
          <span>{item.label}</span>
        </button>
      ))}
    </div>,
    document.body,
  );
}
