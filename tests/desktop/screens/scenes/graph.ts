// The graph view over the seeded demo vault: the vault graph in both themes,
// a local graph in the right sidebar beside its note, the settings panel with
// a colour group, and a hovered node with its neighbourhood and tooltip.
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

async function ready({ app, ui }: SceneContext, theme: "dark" | "light"): Promise<void> {
  await ui.find("[data-testid=app-shell] [data-testid=file-explorer]", { timeoutMs: 20_000 });
  await app.execute(`${SESSION}.settings.update({ appearance: { theme: "${theme}" } });`);
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
}

async function openGraph({ app, ui }: SceneContext, state: Record<string, unknown>): Promise<void> {
  await app.execute(`${SESSION}.workspace.openView({ type: "graph", state: ${JSON.stringify(state)} }, { newTab: true });`);
  await ui.find(".cr-graph__canvas", { timeoutMs: 10_000 });
  // Let the layout come to rest and the view settle on it.
  await new Promise((resolve) => setTimeout(resolve, 4_000));
  await ui.settle();
}

const vaultGraph: Scene["play"] = async (context) => {
  await openGraph(context, { local: false });
};

export const scenes: Scene[] = [
  {
    name: "graph",
    async play(context) {
      await ready(context, "dark");
      await vaultGraph(context);
    },
  },
  {
    name: "graph-light",
    async play(context) {
      await ready(context, "light");
      await vaultGraph(context);
    },
  },
  {
    name: "graph-local",
    async play(context) {
      await ready(context, "dark");
      await context.app.execute(`
        const { vault, workspace } = ${SESSION};
        const best = vault.allNotes().filter((note) => !note.path.startsWith("Daily/")).sort((a, b) => vault.getBacklinks(b.path).length - vault.getBacklinks(a.path).length)[0];
        workspace.openFile(best.path);
        workspace.toggleSidebar("right", false);
        workspace.openView({ type: "graph", state: { local: true, follow: true, depth: 2 } }, { side: "right" });
      `);
      await context.ui.find(".sh-sidebar--right .cr-graph__canvas", { timeoutMs: 10_000 });
      await new Promise((resolve) => setTimeout(resolve, 4_000));
      await context.ui.settle();
    },
  },
  {
    name: "graph-settings",
    async play(context) {
      await ready(context, "dark");
      await openGraph(context, { local: false, showTags: true, panelOpen: true, colorGroups: [{ query: "path:Projects", color: "#4fd1a1" }] });
    },
  },
  {
    name: "graph-hover",
    async play(context) {
      await ready(context, "dark");
      await openGraph(context, { local: false });
      // Hover the node nearest the canvas's centre: the biggest hubs sit there.
      const rect = await context.ui.rect(".cr-graph__canvas");
      const cx = rect.x + rect.width / 2;
      const cy = rect.y + rect.height / 2;
      for (let step = 0; step < 40; step += 1) {
        const angle = step * 0.9;
        const reach = step * 6;
        await context.ui.pointerTo(Math.round(cx + Math.cos(angle) * reach), Math.round(cy + Math.sin(angle) * reach));
        const tip = await context.app.execute<boolean>(`return document.querySelector(".cr-graph__tip") !== null;`);
        if (tip) break;
      }
      await context.ui.find(".cr-graph__tip");
      await new Promise((resolve) => setTimeout(resolve, 400));
    },
  },
];
