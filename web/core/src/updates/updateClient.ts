import { defaultIpcBridge, detectPlatform, toUpdateError, type IpcBridge, type UpdateError } from "@corvane/shared-types";
import type { InstallResult, UpdateCheckResult, UpdateProgress, UpdateStatus } from "./updateRecords";

/** The page's road to the five update commands; every failure arrives as an `UpdateError`. */
export interface UpdateClient {
  status(): Promise<UpdateStatus>;
  setAuto(enabled: boolean): Promise<UpdateStatus>;
  check(manual: boolean): Promise<UpdateCheckResult>;
  install(): Promise<InstallResult>;
  openInstallSettings(): Promise<void>;
  /** Hears the installation's progress; answers the unsubscribe function. */
  onProgress(listener: (progress: UpdateProgress) => void): Promise<() => void>;
}

/** The update commands over `bridge`. */
export function createUpdateClient(bridge: IpcBridge = defaultIpcBridge): UpdateClient {
  async function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    try {
      return await bridge.invoke<T>(command, args);
    } catch (error) {
      throw toUpdateError(error);
    }
  }
  return {
    status: () => call("update_status"),
    setAuto: (enabled) => call("update_set_auto", { enabled }),
    check: (manual) => call("update_check", { manual }),
    install: () => call("update_install"),
    openInstallSettings: async () => {
      await call("update_open_install_settings");
    },
    onProgress: (listener) =>
      bridge.listen<unknown>("update://progress", (payload) => {
        // Only payloads with a byte count are progress; anything else is dropped.
        if (typeof payload !== "object" || payload === null) return;
        const { downloaded, total } = payload as { downloaded?: unknown; total?: unknown };
        if (typeof downloaded !== "number" || !Number.isFinite(downloaded)) return;
        listener({ downloaded, total: typeof total === "number" && Number.isFinite(total) ? total : 0 });
      }),
  };
}

let pageClient: UpdateClient | null = null;

/** The page's one update client, made on first use. */
export function getUpdateClient(): UpdateClient {
  pageClient ??= createUpdateClient();
  return pageClient;
}

/** Makes `client` the page's update client. */
export function setUpdateClient(client: UpdateClient): void {
  pageClient = client;
}

/** Whether updates exist here: only inside the native shell, desktop or Android. */
export function updatesAvailable(flag: boolean = detectPlatform().inShell): boolean {
  return flag;
}

/** The user's text for an update failure. */
export function updateErrorText(error: UpdateError): string {
  switch (error.code) {
    case "OFFLINE":
      return "Couldn't reach the Corvane website. Check your connection and try again.";
    case "HTTP":
    case "MALFORMED":
      return "The update information is not available right now. Try again later.";
    case "HASH_MISMATCH":
      return "The download didn't match the published checksum, so it was deleted. Try again later.";
    case "TOO_LARGE":
      return "The download was larger than expected, so it was stopped.";
    case "BUSY":
      return "An update check is already running.";
    case "UNSUPPORTED":
      return "In-app updates are not available in this build.";
    default:
      return error.message;
  }
}
