import type { SyncProgressEvent, VaultSyncStatus } from "./syncClient";

const SECONDS_OF_JUST_NOW = 45;
const MINUTES_PER_HOUR = 60;
const HOURS_PER_DAY = 24;

/** How long ago a time was, in words: "just now", "3 min ago", "1 hour ago", "yesterday", "4 days ago". */
export function formatSyncAge(thenMs: number, nowMs: number): string {
  // Math.round rounds halves upwards, as these steps want.
  const seconds = Math.max(0, Math.round((nowMs - thenMs) / 1000));
  if (seconds < SECONDS_OF_JUST_NOW) return "just now";
  const minutes = Math.round(seconds / 60);
  if (minutes < MINUTES_PER_HOUR) return `${minutes} min ago`;
  const hours = Math.round(minutes / MINUTES_PER_HOUR);
  if (hours < HOURS_PER_DAY) return hours === 1 ? "1 hour ago" : `${hours} hours ago`;
  const days = Math.round(hours / HOURS_PER_DAY);
  return days === 1 ? "yesterday" : `${days} days ago`;
}

/** The one-line sync status of a vault: off, syncing (with counts), the last error, never synced, or the age. */
export function syncStatusLine(
  status: Pick<VaultSyncStatus, "enabled" | "syncing" | "lastError" | "lastSyncMs">,
  nowMs: number,
  progress?: Pick<SyncProgressEvent, "phase" | "done" | "total"> | null,
): string {
  if (!status.enabled) return "Sync is off for this vault";
  const running = progress && progress.phase !== "done" ? progress : null;
  if (status.syncing || running) {
    if (running && running.total > 0 && running.phase !== "checking") return `Syncing ${running.done} of ${running.total}...`;
    return "Syncing...";
  }
  if (status.lastError) return status.lastError;
  if (status.lastSyncMs === null) return "Not synced yet";
  return `Synced ${formatSyncAge(status.lastSyncMs, nowMs)}`;
}
