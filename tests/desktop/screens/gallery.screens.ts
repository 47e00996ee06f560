// Plays the gallery's scenes in the real window and writes one PNG per scene
// to build/screens. SCREENS names the scenes to shoot (blank-separated); all
// of them when it is empty.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { generateDemoVault } from "../../../web/core/src/vaultHost/demoVault";
import { repositoryRoot, startApp, withRecentVaults } from "../support/app";
import { vaultIdFor } from "../support/page";
import { pageUi } from "../support/ui";
import { allScenes } from "./registry";

/** The demo vault's seed: every run shoots the same notes. */
const DEMO_SEED = 7;
/** The folder name of the demo vault, which is also its name in the vault list. */
const DEMO_VAULT_NAME = "Demo vault";
const OUTPUT = join(repositoryRoot, "build/screens");
/** Fixed clock of the listed vault, so "last opened" texts do not change between runs. */
const LISTED_AT_MS = Date.UTC(2026, 11, 14, 9, 30);

const wanted = (process.env.SCREENS ?? "").split(/\s+/).filter(Boolean);
const scenes = allScenes().filter((scene) => wanted.length === 0 || wanted.includes(scene.name));
const unknown = wanted.filter((name) => !scenes.some((scene) => scene.name === name));
if (unknown.length) throw new Error(`no scene named ${unknown.join(", ")}`);

function writeDemoVault(folder: string): void {
  for (const [path, content] of generateDemoVault({ seed: DEMO_SEED })) {
    const target = join(folder, path);
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, content);
  }
}

describe("screens", () => {
  if (scenes.length === 0) it.skip("no scenes are registered", () => undefined);
  for (const scene of scenes) {
    it(scene.name, async () => {
      const scratch = mkdtempSync(join(tmpdir(), "corvane-screens-"));
      const configHome = join(scratch, "config");
      const vaultPath = join(scratch, DEMO_VAULT_NAME);
      const withVault = (scene.vault ?? "demo") === "demo";
      if (withVault) writeDemoVault(vaultPath);
      const started = await scene.start?.(scratch);
      const app = await startApp({
        configHome,
        binary: started?.binary,
        env: started?.env,
        prepare: (dataFolder) => {
          if (!withVault) return;
          const id = vaultIdFor(vaultPath);
          withRecentVaults([{ id, name: DEMO_VAULT_NAME, path: vaultPath, lastOpenedMs: LISTED_AT_MS }])(dataFolder);
          writeFileSync(join(dataFolder, "config.json"), JSON.stringify({ onboarding: { lastVaultId: id } }));
        },
      });
      try {
        const ui = pageUi(app);
        await scene.play({ app, ui, vaultPath: withVault ? vaultPath : undefined, started });
        await ui.settle();
        await ui.screenshot(join(OUTPUT, `${scene.name}.png`));
      } finally {
        await app.close();
        await started?.stop();
        // The closing program may still be writing its layout into the vault.
        rmSync(scratch, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      }
    });
  }
});
