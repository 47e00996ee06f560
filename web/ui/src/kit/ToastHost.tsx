import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { Icon, type IconName } from "./icons";
import { currentToasts, showToast, subscribeToasts, type NoticeKind, type Toast } from "./toasts";

const KIND_ICONS: Readonly<Record<NoticeKind, IconName>> = {
  info: "info",
  success: "check-circle",
  warning: "warning",
  error: "error",
};

/** Props of `ToastHost`. */
export interface ToastHostProps {
  /** How many of the newest notices are drawn (default 4). */
  max?: number;
}

/** Draws the newest notices at the edge of the window, newest at the bottom. */
export function ToastHost({ max = 4 }: ToastHostProps) {
  const list = useSyncExternalStore(subscribeToasts, currentToasts, currentToasts);
  const shown = list.slice(Math.max(0, list.length - max));
  return (
    <section className="cr-toast-host" aria-label="Notifications" aria-live="polite" aria-relevant="additions">
      {shown.map((toast) => (
        <ToastView key={toast.id} toast={toast} />
      ))}
    </section>
  );
}

function ToastView({ toast }: { toast: Toast }) {
  const [held, setHeld] = useState({ hover: false, focus: false });
  const acted = useRef(false);
  const paused = held.hover || held.focus;
  // A drawn notice counts its whole duration; hover or focus stops the count,
  // and leaving starts it again from the beginning. A same-id record with the
  // same message and duration keeps the running count.
  useEffect(() => {
    if (paused || toast.durationMs <= 0) return;
    const timer = setTimeout(() => showToast.dismiss(toast.id), toast.durationMs);
    return () => clearTimeout(timer);
  }, [paused, toast.id, toast.message, toast.durationMs]);

  return (
    <div
      className="cr-toast"
      data-kind={toast.kind}
      role={toast.kind === "error" ? "alert" : undefined}
      onMouseEnter={() => setHeld((h) => ({ ...h, hover: true }))}
      onMouseLeave={() => setHeld((h) => ({ ...h, hover: false }))}
      onFocus={() => setHeld((h) => ({ ...h, focus: true }))}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setHeld((h) => ({ ...h, focus: false }));
      }}
    >
      <Icon name={KIND_ICONS[toast.kind]} size={16} className="cr-toast__icon" />
      <div className="cr-toast__message">{toast.message}</div>
      {toast.action ? (
        <button
          type="button"
          className="cr-toast__action"
          onClick={() => {
            if (acted.current) return;
            acted.current = true;
            toast.action!.run();
            showToast.dismiss(toast.id);
          }}
        >
          {toast.action.label}
        </button>
      ) : null}
      <button type="button" className="cr-toast__dismiss" aria-label="Dismiss notification" onClick={() => showToast.dismiss(toast.id)}>
        <Icon name="x" size={14} />
      </button>
    </div>
  );
}
