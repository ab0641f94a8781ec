import { useCallback, useEffect, useState } from "react";
import "./Toast.css";

export interface ToastValue {
  id: number;
  message: string;
}

export interface ToastState {
  toast: ToastValue | null;
  show: (message: string) => void;
  clear: () => void;
}

export function useToastState(): ToastState {
  const [toast, setToast] = useState<ToastValue | null>(null);
  const show = useCallback((message: string) => setToast((previous) => ({ id: (previous?.id ?? 0) + 1, message })), []);
  const clear = useCallback(() => setToast(null), []);
  return { toast, show, clear };
}

const shownFor = 2400;

export function Toast({ toast, clear }: { toast: ToastValue | null; clear: () => void }) {
  // Keyed on the id: a new toast replaces the shown one and restarts the clock.
  const id = toast?.id;
  useEffect(() => {
    if (id === undefined) return;
    const timer = window.setTimeout(clear, shownFor);
    return () => window.clearTimeout(timer);
  }, [id, clear]);
  if (!toast) return null;
  return (
    <div key={toast.id} className="toast glass" role="status">
      {toast.message}
    </div>
  );
}
