/**
 * A vault of notes in a fresh temporary folder, opened in the real window as
 * the last vault, for desktop tests that start from the workspace (and not
 * from one open note, as `openNote` does).
 *
 *   let vault: ScratchVault;
 *   beforeEach(() => { vault = makeScratchVault("corvane-core-", "Notes vault", NOTES); });
 *   afterEach(async () => { await app?.close(); vault.remove(); });
 *   const { app, ui } = await openVault(vault);
 */
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "./app";
import { vaultIdFor } from "./page";
import { pageUi, type PageUi } from "./ui";

/** When the listed vault was last opened, so the vault list does not change between runs. */
const LAST_OPENED_MS = Date.UTC(2026, 11, 1);
/** How long the window may take to show the workspace. */
const SHELL_WAIT_MS = 20_000;

/** A vault folder inside its own temporary folder. */
export interface ScratchVault {
  /** The temporary folder holding the vault (and nothing else of the test's). */
  readonly scratch: string;
  /** The vault folder, named as the vault. */
  readonly root: string;
  /** The vault's name in the vault list. */
  readonly name: string;
  /** Removes the temporary folder. */
  remove(): void;
}

/** Makes the vault `name` with these files (paths inside the vault) in a new temporary folder whose name starts with `prefix`. */
export function makeScratchVault(prefix: string, name: string, files: Readonly<Record<string, string>>): ScratchVault {
  const scratch = mkdtempSync(join(tmpdir(), prefix));
  const root = join(scratch, name);
  mkdirSync(root);
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return {
    scratch,
    root,
    name,
    // The closing program may still be writing its last state into the vault.
    remove: () => rmSync(scratch, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }),
  };
}

/** Starts the program with `vault` as its last vault and waits until the workspace shows. */
export async function openVault(vault: ScratchVault): Promise<{ app: DesktopApp; ui: PageUi }> {
  const id = vaultIdFor(vault.root);
  const app = await startApp({
    prepare: (dataFolder) => {
      withRecentVaults([{ id, name: vault.name, path: vault.root, lastOpenedMs: LAST_OPENED_MS }])(dataFolder);
      writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
    },
  });
  const ui = pageUi(app);
  await ui.find("[data-testid=app-shell]", { timeoutMs: SHELL_WAIT_MS });
  return { app, ui };
}
