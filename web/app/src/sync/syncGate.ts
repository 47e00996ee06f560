import type { VaultRef } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";

/**
 * Whether a vault can sync: only inside the native shell, and only a vault on
 * disk. Browser-local, memory and demo vaults never sync.
 */
export function canSyncVault(ref: Pick<VaultRef, "kind">, inShell: boolean = detectPlatform().inShell): boolean {
  return inShell && ref.kind === "folder";
}
