// The database view over the demo vault with the Launch database: each
// layout, the filter and sort popovers, the properties dialog and the template gallery.
import { LAUNCH_DB, writeLaunchDatabase } from "../../databaseVault";
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

async function ready({ app, ui, vaultPath }: SceneContext, theme: "dark" | "light", view?: string): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  writeLaunchDatabase(vaultPath!);
  await app.invoke("config_write", { patch: { settings: { appearance: { theme } } } });
  await app.execute("window.__beforeReload = true; location.reload();");
  await ui.waitUntil(`return !window.__beforeReload && document.querySelector("[data-testid=app-shell]") !== null;`, { timeoutMs: 20_000 });
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
  const state = view === undefined ? `{ file: ${JSON.stringify(LAUNCH_DB)} }` : `{ file: ${JSON.stringify(LAUNCH_DB)}, view: ${JSON.stringify(view)} }`;
  await app.execute(`${SESSION}.workspace.openView({ type: "database", state: ${state} });`);
  await ui.find(".crdb-body", { timeoutMs: 15_000 });
  await ui.find(".crdb-head__desc");
  await ui.settle();
}

export const scenes: Scene[] = [
  {
    name: "database-table",
    async play(context) {
      await ready(context, "dark");
      await context.ui.click(await context.ui.find('.crdb-table [data-key="owner"]'));
      await context.ui.settle();
    },
  },
  {
    name: "database-board",
    async play(context) {
      await ready(context, "light", "Board");
      await context.ui.find(".crdb-card");
    },
  },
  {
    name: "database-gallery",
    async play(context) {
      await ready(context, "dark", "Gallery");
      await context.ui.find(".crdb-gcard");
    },
  },
  {
    name: "database-calendar",
    async play(context) {
      await ready(context, "light", "Calendar");
      await context.ui.find(".crdb-cal__entry");
    },
  },
  {
    name: "database-list",
    async play(context) {
      await ready(context, "dark", "List");
      await context.ui.find(".crdb-list__item");
    },
  },
  {
    name: "database-filter",
    async play(context) {
      await ready(context, "dark");
      const { ui } = context;
      await ui.click(await ui.byRole("button", /^Filter/, { within: await ui.find(".crdb-controls") }));
      await ui.click(await ui.byRole("button", "Add", { within: await ui.find(".crdb-pop") }));
      await ui.find(".crdb-cond");
      await ui.click(await ui.byRole("button", "Add", { within: await ui.find(".crdb-pop") }));
      await ui.waitUntil("return document.querySelectorAll('.crdb-cond').length === 2;");
      await ui.settle();
    },
  },
  {
    name: "database-sort",
    async play(context) {
      await ready(context, "light");
      const { ui } = context;
      await ui.click(await ui.byRole("button", /^Sort/, { within: await ui.find(".crdb-controls") }));
      await ui.click(await ui.byRole("button", "Add", { within: await ui.find(".crdb-pop") }));
      await ui.waitUntil("return document.querySelectorAll('.crdb-pop .crdb-cond').length === 1;");
      await ui.settle();
    },
  },
  {
    name: "database-properties",
    async play(context) {
      await ready(context, "light");
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Database options"));
      await ui.click(await ui.byRole("menuitem", "Edit properties…"));
      await ui.find(".crdb-prop");
      await ui.settle();
    },
  },
  {
    name: "template-gallery",
    async play(context) {
      await ready(context, "dark");
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Open template gallery"));
      await ui.find(".crtg-card");
      await ui.settle();
    },
  },
];
