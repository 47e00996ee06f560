// Opening a large scratch vault in the real window: the program started with
// the vault as its last one, and given as long as a loaded machine needs.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "./app";
import type { ScratchVault } from "./openVault";
import { vaultIdFor } from "./page";
import { pageUi, type PageUi } from "./ui";

/** How long the opening of a few thousand notes may take in a loaded test machine. */
export const LARGE_OPEN_WAIT_MS = 120_000;

/** Starts the program with `scratch` as its last vault and waits, as long as a large vault needs, until the workspace shows. */
export async function openLargeVault(scratch: ScratchVault): Promise<{ app: DesktopApp; ui: PageUi }> {
  const id = vaultIdFor(scratch.root);
  const started = await startApp({
    prepare: (dataFolder) => {
      withRecentVaults([{ id, name: scratch.name, path: scratch.root, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
      writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
    },
  });
  const ui = pageUi(started);
  await ui.find("[data-testid=app-shell]", { timeoutMs: LARGE_OPEN_WAIT_MS });
  return { app: started, ui };
}
