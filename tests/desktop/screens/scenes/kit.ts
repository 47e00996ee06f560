// The UI kit in both themes, the dialogs and the notices, over the kit specimen.
import { mountKitSpecimen } from "../kitSpecimen";
import type { Scene, SceneContext } from "../scene";

async function kitWithMenus({ app, ui }: SceneContext, theme: "dark" | "light") {
  await mountKitSpecimen(app, theme);
  // A dropdown opened from the keyboard with its submenu out, and a tooltip.
  await ui.click(await ui.byRole("button", "Actions"));
  await ui.press("Escape");
  await ui.press("ArrowDown");
  await ui.hover(await ui.byRole("menuitem", "Move to"));
  await ui.waitUntil("return document.querySelector('[role=menuitem][aria-expanded=true]') !== null;");
  await ui.hover(await ui.byRole("menuitem", "References"));
}

export const scenes: Scene[] = [
  { name: "kit-dark", vault: "none", play: (context) => kitWithMenus(context, "dark") },
  { name: "kit-light", vault: "none", play: (context) => kitWithMenus(context, "light") },
  {
    name: "dialogs",
    vault: "none",
    async play({ app, ui }) {
      await mountKitSpecimen(app, "dark");
      await app.execute("window.corvaneKit.pick('Move to folder');");
      await ui.byRole("dialog", "Move to folder");
      await ui.type("re");
    },
  },
  {
    name: "notices",
    vault: "none",
    async play({ app, ui }) {
      await mountKitSpecimen(app, "light");
      await app.execute(`
        const t = window.corvaneKit.toast;
        t("Exported 42 notes to Kyoto.zip", { durationMs: 0 });
        t.success("Synced 3 changes", { durationMs: 0 });
        t.warning("Projects/<b>Plan</b>.md changed on disk while you were editing", { durationMs: 0 });
        t("Moved “Reading list” to the trash", { durationMs: 0, action: { label: "Undo", run: () => {} } });
        t.error("Could not move: A file named Plan.md already exists", { durationMs: 0 });
      `);
      await ui.waitUntil("return document.querySelectorAll('.cr-toast').length === 4;");
      await app.execute("window.corvaneKit.confirmBar();");
    },
  },
];
