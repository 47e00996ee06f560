import { detectPlatform } from "@corvane/shared-types";
import { createSyncClient } from "./syncClient";

/** Whether the settings list the Sync page: inside the shell, and only when this build can sign in. */
export async function syncPageAvailable(inShell: boolean = detectPlatform().inShell): Promise<boolean> {
  if (!inShell) return false;
  try {
    return (await createSyncClient().accountStatus()).configured;
  } catch {
    return false;
  }
}
