// The window benchmarks' common start: a scratch vault holding the given files, the real program opened on it
// with the workspace shown, and everything removed again after the measurement, whatever it ends with.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, withRecentVaults, type DesktopApp } from "../../tests/desktop/support/app";
import { vaultIdFor } from "../../tests/desktop/support/page";
import { pageUi } from "../../tests/desktop/support/ui";

/** Runs `measure` in the program opened on a vault of `files` (vault path → text). */
export async function inBenchVault(prefix: string, files: Record<string, string>, measure: (app: DesktopApp) => Promise<void>): Promise<void> {
  const scratch = mkdtempSync(join(tmpdir(), prefix));
  const root = join(scratch, "Bench");
  const id = vaultIdFor(root);
  try {
    mkdirSync(root);
    for (const [path, text] of Object.entries(files)) writeFileSync(join(root, path), text);
    const app = await startApp({
      configHome: join(scratch, "config"),
      prepare: (dataFolder) => {
        withRecentVaults([{ id, name: "Bench", path: root, lastOpenedMs: Date.UTC(2026, 11, 1) }])(dataFolder);
        writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
      },
    });
    try {
      await pageUi(app).find("[data-testid=app-shell]", { timeoutMs: 60_000 });
      await measure(app);
    } finally {
      await app.close();
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}
