// The command palette (dark) and the quick switcher (light) over the demo
// vault's workspace, each with a typed query: highlighted matches, sections,
// key hints and the switcher's create row.
import type { Scene, SceneContext } from "../scene";

async function workspaceReady({ app, ui }: SceneContext, theme: "dark" | "light"): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.invoke("config_write", { patch: { settings: { appearance: { theme } } } });
  await app.execute("window.__beforeReload = true; location.reload();");
  await ui.waitUntil(`return !window.__beforeReload && document.querySelector("[data-testid=app-shell]") !== null;`, { timeoutMs: 20_000 });
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
  await ui.settle();
}

export const scenes: Scene[] = [
  {
    name: "palette",
    async play(context) {
      const { ui } = context;
      await workspaceReady(context, "dark");
      await ui.press("Ctrl+P");
      await ui.find('[data-cr-overlay="palette"] input:focus');
      await ui.type("tab");
      await ui.waitUntil("return document.querySelectorAll('[data-cr-overlay] .cr-listbox__option').length > 1;");
    },
  },
  {
    name: "switcher",
    async play(context) {
      const { ui } = context;
      await workspaceReady(context, "light");
      await ui.press("Ctrl+O");
      await ui.find('[data-cr-overlay="switcher"] input:focus');
      await ui.type("gar");
      await ui.waitUntil(`return document.querySelector(".sh-overlay__results")?.getAttribute("data-query") === "gar";`);
    },
  },
];
