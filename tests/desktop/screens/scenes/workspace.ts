// The workspace of an open vault: tabs in a split with both sidebars, in both
// themes; a tab's menu; the vault manager; the status pill in each save state;
// and a note revealed in the file explorer from its tab's menu.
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

/** The Kyoto note alone in front with an edit typed into it; the autosave waits as long as the settings allow. */
async function editKyoto(context: SceneContext): Promise<void> {
  const { app, ui } = context;
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.execute(`
    const { workspace, settings } = ${SESSION};
    settings.update({ appearance: { theme: "dark" }, editor: { autosaveDelayMs: 10000 } });
    workspace.openFile("Projects/Kyoto.md");
  `);
  await ui.click(await ui.find(".cm-content", { timeoutMs: 10_000 }));
  await ui.press("Ctrl+End");
  await ui.type(" More.");
  await ui.find('.sh-status__save[data-save="unsaved"]');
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
  {
    name: "status-bar",
    async play(context) {
      await arrangeTabs(context);
      await setTheme(context, "dark");
      await context.ui.find('.sh-status__save[data-save="saved"]');
    },
  },
  {
    name: "status-bar-unsaved",
    play: editKyoto,
  },
  {
    name: "explorer-reveal",
    async play(context) {
      await arrangeTabs(context);
      await setTheme(context, "dark");
      await context.ui.click(await context.ui.byRole("button", "Collapse all folders"));
      const tab = await context.ui.byRole("tab", /^Kyoto/);
      await context.ui.click(tab, { button: "right" });
      await context.ui.click(await context.ui.byRole("menuitem", "Reveal in file explorer"));
      await context.ui.find('.ex__row[data-path="Projects/Kyoto.md"].is-focused', { timeoutMs: 10_000 });
    },
  },
];
