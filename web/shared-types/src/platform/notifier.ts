import { defaultIpcBridge, type IpcBridge } from "./ipcBridge";
import { notificationIdFor } from "./notificationId";
import { toVaultError } from "./vaultError";
import { detectPlatform, type PlatformInfo } from "./platformInfo";

/** Whether notifications may be shown. */
export type NotificationPermission = "granted" | "denied" | "prompt" | "unsupported";

/** One notification to show now. */
export interface NotificationRequest {
  key: string;
  title: string;
  body: string;
}

/** One notification to show later; `at` in milliseconds since 1970. */
export interface ScheduledNotification extends NotificationRequest {
  at: number;
}

/** The payload of the native "notify://click" event. */
export interface NotificationClick {
  id: number;
}

/** The page's notification port. */
export interface Notifier {
  permission(): Promise<NotificationPermission>;
  request(): Promise<NotificationPermission>;
  /** Shows a notification now; answers whether it was shown. */
  show(notification: NotificationRequest): Promise<boolean>;
  /** Whether `schedule` hands notifications to the system (Android only). */
  readonly canSchedule: boolean;
  schedule(items: ScheduledNotification[]): Promise<void>;
  /** Calls the handler with the id of each clicked notification. */
  onClick(handler: (id: number) => void): Promise<() => void>;
  /** Opens the system's notification settings; answers whether they opened. */
  openSettings(): Promise<boolean>;
}

/** The native event sent when a notification is activated. */
export const NOTIFY_CLICK_EVENT = "notify://click";

function permissionOf(answer: unknown): NotificationPermission {
  return answer === "granted" || answer === "denied" || answer === "prompt" ? answer : "unsupported";
}

/** Notifications through the native notification commands. */
export function createShellNotifier(
  bridge: IpcBridge = defaultIpcBridge,
  platform: PlatformInfo = detectPlatform(),
): Notifier {
  const canSchedule = platform.kind === "android";
  const ask = async (command: string) => {
    try {
      return permissionOf(await bridge.invoke(command, {}));
    } catch {
      return "unsupported" as const;
    }
  };
  return {
    permission: () => ask("notify_permission"),
    request: () => ask("notify_request_permission"),
    async show({ key, title, body }) {
      try {
        await bridge.invoke("notify_show", { id: notificationIdFor(key), title, body });
        return true;
      } catch {
        return false;
      }
    },
    canSchedule,
    async schedule(items) {
      if (!canSchedule) return;
      try {
        await bridge.invoke("notify_schedule", {
          items: items.map(({ key, title, body, at }) => ({ id: notificationIdFor(key), key, title, body, at: Math.round(at) })),
        });
      } catch (error) {
        throw toVaultError(error);
      }
    },
    onClick(handler) {
      return bridge.listen<unknown>(NOTIFY_CLICK_EVENT, (payload) => {
        const id = (payload as { id?: unknown } | null)?.id;
        if (typeof id === "number") handler(id);
      });
    },
    async openSettings() {
      try {
        await bridge.invoke("notify_open_settings", {});
        return true;
      } catch {
        return false;
      }
    },
  };
}

/** The part of the browser's Notification interface the browser notifier uses. */
export interface BrowserNotificationApi {
  readonly permission: string;
  requestPermission(): Promise<string>;
  new (title: string, options?: { body?: string; tag?: string }): { onclick: ((event: unknown) => void) | null; close(): void };
}

function browserNotificationApi(): BrowserNotificationApi | undefined {
  const candidate = (globalThis as { Notification?: unknown }).Notification;
  return typeof candidate === "function" ? (candidate as unknown as BrowserNotificationApi) : undefined;
}

/** Notifications through the browser's notification interface, when the page has one. */
export function createBrowserNotifier(api: BrowserNotificationApi | undefined = browserNotificationApi()): Notifier {
  const handlers = new Set<(id: number) => void>();
  const current = (): NotificationPermission => {
    if (!api) return "unsupported";
    const state = api.permission;
    return state === "granted" || state === "denied" ? state : "prompt";
  };
  return {
    async permission() {
      return current();
    },
    async request() {
      if (!api) return "unsupported";
      try {
        const answer = await api.requestPermission();
        return answer === "granted" || answer === "denied" ? answer : answer === "default" ? "prompt" : "denied";
      } catch {
        return "denied";
      }
    },
    async show({ key, title, body }) {
      if (!api || current() !== "granted") return false;
      try {
        const notification = new api(title, { body, tag: key });
        notification.onclick = () => {
          const id = notificationIdFor(key);
          for (const handler of [...handlers]) {
            try {
              handler(id);
            } catch (error) {
              console.error("[corvane] notification click handler threw", error);
            }
          }
          notification.close();
        };
        return true;
      } catch {
        return false;
      }
    },
    canSchedule: false,
    async schedule() {},
    async onClick(handler) {
      handlers.add(handler);
      return () => {
        handlers.delete(handler);
      };
    },
    async openSettings() {
      return false;
    },
  };
}

let chosen: Notifier | null = null;

/** The page's notifier: the native one inside the shell, the browser's elsewhere. */
export function getNotifier(): Notifier {
  chosen ??= detectPlatform().inShell ? createShellNotifier() : createBrowserNotifier();
  return chosen;
}
