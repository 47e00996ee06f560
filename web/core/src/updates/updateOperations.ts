import { toUpdateError } from "@corvane/shared-types";
import { getUpdateClient, setUpdateClient, updateErrorText, updatesAvailable, type UpdateClient } from "./updateClient";
import type { UpdateRelease } from "./updateRecords";
import { patchUpdateState, updateStore } from "./updateStore";

/** Time between two background checks; the native side still makes at most one a day. */
export const UPDATE_TICK_MS = 3_600_000;

/** Options of `startUpdater`. */
export interface StartUpdaterOptions {
  /** Whether updates exist here (default: inside the native shell). */
  available?: boolean;
  /** Becomes the page's update client. */
  client?: UpdateClient;
  tickMs?: number;
}

const noop = () => undefined;

/** Offers a release, unless an installation is under way. */
export function offerUpdate(release: UpdateRelease): void {
  const { phase } = updateStore.get();
  if (phase === "downloading" || phase === "installerOpened") return;
  patchUpdateState({ phase: "available", update: release, error: null, progress: null });
}

/** A check the native side may skip; a newer release found is offered, everything else ignored. */
export async function runBackgroundCheck(): Promise<void> {
  try {
    const answer = await getUpdateClient().check(false);
    if (answer.result === "available") offerUpdate(answer.update);
  } catch {
    // Background checks stay quiet.
  }
}

/** A check the user asked for; answers the text to show. */
export async function checkForUpdatesNow(): Promise<string> {
  try {
    const answer = await getUpdateClient().check(true);
    if (answer.result === "available") {
      offerUpdate(answer.update);
      return `Corvane ${answer.update.version} is available.`;
    }
    if (answer.result === "upToDate") return `Corvane is up to date (${answer.version}).`;
    return "No check was made.";
  } catch (error) {
    return updateErrorText(toUpdateError(error));
  }
}

/** Stores the choice of automatic checks; a failure is passed on and the prompt stays. */
export async function setAutoUpdates(enabled: boolean): Promise<void> {
  await getUpdateClient().setAuto(enabled);
  patchUpdateState({ prompt: false });
  if (enabled) await runBackgroundCheck();
}

/** Hides the first-run question for this run of the page. */
export function dismissUpdatePrompt(): void {
  patchUpdateState({ prompt: false });
}

/** Hides the toast; the release stays on offer on the Updates page. */
export function dismissUpdate(): void {
  if (updateStore.get().phase === "downloading") return;
  patchUpdateState({ phase: "idle", error: null });
}

/** Downloads and installs the offered release, following its progress. */
export async function installUpdate(): Promise<void> {
  const current = updateStore.get();
  if (!current.update || current.phase === "downloading") return;
  patchUpdateState({ phase: "downloading", progress: null, error: null });
  const client = getUpdateClient();
  let unsubscribe: () => void = noop;
  try {
    unsubscribe = await client.onProgress((progress) => patchUpdateState({ progress }));
  } catch {
    // Without progress the toast shows an indeterminate bar.
  }
  try {
    const answer = await client.install();
    patchUpdateState({ phase: answer.state === "needsPermission" ? "needsPermission" : "installerOpened", progress: null });
  } catch (error) {
    patchUpdateState({ phase: "error", error: updateErrorText(toUpdateError(error)), progress: null });
  } finally {
    unsubscribe();
  }
}

/** Opens the system's install permission settings (Android), then offers the release again. */
export async function openUpdateInstallSettings(): Promise<void> {
  try {
    await getUpdateClient().openInstallSettings();
  } catch {
    // The user can still open the settings by hand.
  }
  patchUpdateState({ phase: "available" });
}

/**
 * Starts the updater when the application starts: reads the status, asks the
 * first-run question while the choice is unset, offers a release found
 * earlier, checks now when automatic checks are on and then every hour.
 * Answers the stop function.
 */
export async function startUpdater(options: StartUpdaterOptions = {}): Promise<() => void> {
  if (!(options.available ?? updatesAvailable())) return noop;
  if (options.client) setUpdateClient(options.client);
  let status;
  try {
    status = await getUpdateClient().status();
  } catch {
    return noop;
  }
  // A status that is not a record (a native fault) is no status.
  if (typeof status !== "object" || status === null || status.supported !== true) return noop;
  patchUpdateState({ platform: status.platform, host: status.host, prompt: status.auto === null });
  if (status.found) offerUpdate(status.found);
  if (status.auto === true) void runBackgroundCheck();
  const timer = setInterval(() => void runBackgroundCheck(), options.tickMs ?? UPDATE_TICK_MS);
  return () => clearInterval(timer);
}
