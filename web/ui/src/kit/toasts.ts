/** The kinds of notices. */
export type NoticeKind = "info" | "success" | "warning" | "error";

/** A button on a notice: it runs and the notice goes. */
export interface ToastAction {
  label: string;
  run: () => void;
}

/** One notice in the page's list. */
export interface Toast {
  readonly id: string;
  readonly message: string;
  readonly kind: NoticeKind;
  /** How long it stays once drawn; 0 or less keeps it until dismissed. */
  readonly durationMs: number;
  readonly action?: ToastAction;
}

/** Options of `showToast`. */
export interface ToastOptions {
  kind?: NoticeKind;
  /** A notice with the id of a listed one replaces it in place. */
  id?: string;
  durationMs?: number;
  action?: ToastAction;
}

/** How long each kind stays by default. */
export const TOAST_DURATION_MS: Readonly<Record<NoticeKind, number>> = {
  info: 4_000,
  success: 4_000,
  warning: 6_000,
  error: 8_000,
};

type Listener = (toasts: readonly Toast[]) => void;

// Page-wide: the notices in showing order (oldest first) and who listens.
let toasts: readonly Toast[] = [];
const listeners = new Set<Listener>();
let counter = 0;

function publish(next: readonly Toast[]): void {
  toasts = next;
  for (const listener of [...listeners]) listener(toasts);
}

function show(message: string, options: ToastOptions = {}): string {
  const kind = options.kind ?? "info";
  const id = options.id ?? `toast-${++counter}`;
  const toast: Toast = {
    id,
    message: String(message),
    kind,
    durationMs: options.durationMs ?? TOAST_DURATION_MS[kind],
    ...(options.action ? { action: options.action } : {}),
  };
  const at = toasts.findIndex((existing) => existing.id === id);
  publish(at >= 0 ? toasts.map((existing, index) => (index === at ? toast : existing)) : [...toasts, toast]);
  return id;
}

/** The page's notices: `showToast(message, options)` answers the notice's id. */
export interface ShowToast {
  (message: string, options?: ToastOptions): string;
  /** Removes one notice, or every notice without an id. */
  dismiss(id?: string): void;
  success(message: string, options?: Omit<ToastOptions, "kind">): string;
  warning(message: string, options?: Omit<ToastOptions, "kind">): string;
  error(message: string, options?: Omit<ToastOptions, "kind">): string;
}

/** Shows a notice; see `ShowToast`. */
export const showToast: ShowToast = Object.assign(show, {
  dismiss(id?: string) {
    if (id === undefined) {
      if (toasts.length) publish([]);
      return;
    }
    if (toasts.some((toast) => toast.id === id)) publish(toasts.filter((toast) => toast.id !== id));
  },
  success: (message: string, options?: Omit<ToastOptions, "kind">) => show(message, { ...options, kind: "success" }),
  warning: (message: string, options?: Omit<ToastOptions, "kind">) => show(message, { ...options, kind: "warning" }),
  error: (message: string, options?: Omit<ToastOptions, "kind">) => show(message, { ...options, kind: "error" }),
});

/** The notices as the session hands them to features. */
export interface Notices {
  show(message: string, options?: ToastOptions): string;
}

/** The page's `Notices`, forwarding to `showToast`. */
export const notices: Notices = { show: (message, options) => showToast(message, options) };

/** The notices listed now, oldest first. */
export function currentToasts(): readonly Toast[] {
  return toasts;
}

/** Calls `listener` on every change of the list; answers the remover. */
export function subscribeToasts(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
