// The settings dialog over the demo vault: Appearance in both themes (a custom
// accent typed into the hex field), the hotkey editor with a shared key just
// recorded, the backup page, an import report, About, and the narrow sheet.
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const NARROW = { width: 480, height: 844 };

type Theme = "dark" | "light";

/** The workspace in `theme`, with the settings dialog opened at `section` by its own button or shortcut. */
async function openSettings({ app, ui }: SceneContext, theme: Theme, section: string | null): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.execute(`${SESSION}.settings.update({ appearance: { theme: "${theme}" } });`);
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
  await ui.press("Ctrl+,");
  await ui.find(".st-modal", { timeoutMs: 10_000 });
  if (section === null) return;
  await ui.click(`#st-tab-${section}`);
  await ui.find(`#st-panel[data-section="${section}"]`, { timeoutMs: 10_000 });
}

export const scenes: Scene[] = [
  {
    name: "settings-appearance",
    async play(context) {
      await openSettings(context, "dark", "appearance");
    },
  },
  {
    name: "settings-appearance-light",
    async play(context) {
      const { ui } = context;
      await openSettings(context, "light", "appearance");
      await ui.click('[aria-label="Accent colour hex value"]');
      await ui.press("Ctrl+a");
      await ui.type("7f8cf5");
      await ui.press("Enter");
      await ui.waitUntil(`return document.documentElement.style.getPropertyValue("--cr-accent") === "#7f8cf5";`);
    },
  },
  {
    name: "settings-hotkeys",
    async play(context) {
      const { ui } = context;
      await openSettings(context, "dark", "hotkeys");
      await ui.click('[aria-label="Search hotkeys"]');
      await ui.type("tab");
      const add = await ui.find('[aria-label^="Add hotkey for Close"]');
      await ui.click(add);
      await ui.press("Control+p");
      await ui.find(".st-hotkey__warning");
    },
  },
  {
    name: "settings-backup",
    async play(context) {
      const { app, ui } = context;
      await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
      await app.execute(`
        const vault = ${SESSION}.vault;
        return Promise.all(["Ideas/Half-formed thought.md", "Daily"].map((path) => vault.trash(path).catch(() => undefined)));
      `);
      await openSettings(context, "dark", "backup");
      await ui.find(".st-list__row");
    },
  },
  {
    name: "settings-import-report",
    async play(context) {
      const { app, ui } = context;
      await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
      // The demo vault's own export, chosen as if from the file chooser: every note already exists, so the report says so.
      await app.execute(`
        const session = ${SESSION};
        session.platform.pickZipFile = async () => ({ data: await session.vault.exportZip(), label: "Field <notes>.zip" });
      `);
      await openSettings(context, "light", "import-export");
      await ui.click(await ui.byRole("button", "Choose .zip..."));
      await ui.find('[aria-label="Import report"]', { timeoutMs: 15_000 });
      await app.execute(`document.querySelector('[aria-label="Import report"]').scrollIntoView({ block: "center" });`);
    },
  },
  {
    name: "settings-about",
    async play(context) {
      const { ui } = context;
      await openSettings(context, "dark", "about");
      await ui.click(await ui.find(".st-licences summary"));
    },
  },
  {
    name: "settings-mobile",
    async play(context) {
      const { app, ui } = context;
      await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
      await app.session.setWindowRect(NARROW);
      await ui.find("[data-testid=mobile-shell]", { timeoutMs: 10_000 });
      await openSettings(context, "light", null);
    },
  },
  {
    name: "settings-mobile-page",
    async play(context) {
      const { app, ui } = context;
      await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
      await app.session.setWindowRect(NARROW);
      await ui.find("[data-testid=mobile-shell]", { timeoutMs: 10_000 });
      await openSettings(context, "dark", "files");
    },
  },
];
