// The workspace of an open vault: tabs in a split with both sidebars, in both
// themes; a tab's menu; and the vault manager.
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

/** Two groups side by side: notes and the kyoto map on the left (the Kyoto note in front), a new tab on the right. */
async function arrangeTabs({ app, ui }: SceneContext): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.execute(`
    const { workspace } = ${SESSION};
    workspace.openFile("Evergreen notes.md");
    workspace.openFile("Projects/Kyoto.md", { newTab: true });
    workspace.openFile("Attachments/kyoto-map.svg", { newTab: true });
    workspace.openView({ type: "empty", state: {} }, { split: "right" });
  `);
  await ui.find(".sh-split", { timeoutMs: 5000 });
  await ui.find('.sh-media img[alt="kyoto-map.svg"]', { timeoutMs: 10_000 });
  // A note in front, so the status bar has something to say.
  await ui.click(await ui.byRole("tab", /^Kyoto/));
  await ui.find(".sh-status", { timeoutMs: 5000 });
}

async function setTheme({ app, ui }: SceneContext, theme: "dark" | "light"): Promise<void> {
  await app.execute(`${SESSION}.settings.update({ appearance: { theme: "${theme}" } });`);
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
}

export const scenes: Scene[] = [
  {
    name: "workspace",
    async play(context) {
      await arrangeTabs(context);
      await setTheme(context, "dark");
    },
  },
  {
    name: "workspace-light",
    async play(context) {
      await arrangeTabs(context);
      await setTheme(context, "light");
    },
  },
  {
    name: "tab-menu",
    async play(context) {
      await arrangeTabs(context);
      await setTheme(context, "dark");
      // "Kyoto" once notes have their view, "Kyoto.md" before.
      const tab = await context.ui.byRole("tab", /^Kyoto/);
      await context.ui.click(tab);
      await context.ui.click(await context.ui.find('.sh-tabstrip__actions button[aria-label^="More options for "]'));
      await context.ui.byRole("menuitem", "Pin");
    },
  },
  {
    name: "vault-manager",
    async play(context) {
      await arrangeTabs(context);
      await setTheme(context, "dark");
      await context.ui.click(await context.ui.byRole("button", "Vault Demo vault. Switch vault"));
      await context.ui.byRole("dialog", "Vaults");
    },
  },
];
