// The screens before a vault is open: the welcome card in both themes and the
// error after a failed opening.
import { renameSync } from "node:fs";
import type { Scene, SceneContext } from "../scene";

async function reloadTo({ app, ui }: SceneContext, selector: string): Promise<void> {
  await app.execute("location.reload();");
  await ui.find(selector, { timeoutMs: 20_000 });
}

export const scenes: Scene[] = [
  {
    name: "welcome",
    vault: "none",
    async play({ ui }) {
      await ui.find(".sh-welcome");
    },
  },
  {
    name: "welcome-light",
    vault: "none",
    async play(context) {
      await context.app.invoke("config_write", { patch: { settings: { appearance: { theme: "light" } } } });
      await reloadTo(context, ".sh-welcome");
      await context.ui.waitUntil("return document.documentElement.dataset.theme === 'light';");
    },
  },
  {
    name: "open-error",
    async play(context) {
      // The last vault's folder is gone when the program starts again.
      renameSync(context.vaultPath!, `${context.vaultPath!} moved`);
      await reloadTo(context, '.sh-phase[data-phase="error"]');
    },
  },
];
