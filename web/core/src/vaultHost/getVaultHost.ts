import { detectPlatform } from "@corvane/shared-types";
import { createBrowserVaultHost } from "./browserVaultHost";
import { createShellVaultHost } from "./shellVaultHost";
import type { VaultHost } from "./vaultHost";

let host: VaultHost | null = null;

/** The page's vault host, made on first use: the shell's inside the shell, the browser's elsewhere. */
export function getVaultHost(): VaultHost {
  host ??= detectPlatform().inShell ? createShellVaultHost() : createBrowserVaultHost();
  return host;
}
