// The screens before a vault is open: the welcome card in both themes and the
// error after a failed opening.
import { renameSync } from "node:fs";
import type { Scene, SceneContext } from "../scene";

async function reloadTo({ app, ui }: SceneContext, selector: string): Promise<void> {
  await app.execute("window.__beforeReload = true; location.reload();");
  await ui.waitUntil(`return !window.__beforeReload && document.querySelector(${JSON.stringify(selector)}) !== null;`, { timeoutMs: 20_000 });
  await app.executeAsync("document.fonts.ready.then(() => arguments[0](true));");
}

/** The welcome card in one theme, from a fresh start with that theme stored. */
async function welcomeIn(context: SceneContext, theme: "dark" | "light"): Promise<void> {
  await context.app.invoke("config_write", { patch: { settings: { appearance: { theme } } } });
  await reloadTo(context, ".sh-welcome");
  await context.ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
}

export const scenes: Scene[] = [
  {
    name: "welcome",
    vault: "none",
    play: (context) => welcomeIn(context, "dark"),
  },
  {
    name: "welcome-light",
    vault: "none",
    play: (context) => welcomeIn(context, "light"),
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
