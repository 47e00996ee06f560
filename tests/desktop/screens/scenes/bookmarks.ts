// The bookmarks panel over the demo vault (a group, a heading bookmark, a
// bookmark whose note is gone), its add menu with the active note's headings,
// and the pick dialog of "Insert template".
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

const BOOKMARKS = {
  version: 1,
  items: [
    {
      id: "bm_travel",
      type: "group",
      title: "Travel",
      ctime: 1,
      items: [
        { id: "bm_japan", type: "file", ctime: 1, path: "Projects/Japan Trip Planning.md" },
        { id: "bm_todo", type: "heading", ctime: 1, path: "Projects/Japan Trip Planning.md", heading: "To do" },
        { id: "bm_kyoto", type: "file", ctime: 1, path: "Projects/Kyoto.md", title: "Kyoto, day by day" },
      ],
    },
    { id: "bm_books", type: "folder", ctime: 1, path: "Books" },
    { id: "bm_search", type: "search", ctime: 1, query: "tag:#planning" },
    { id: "bm_gone", type: "file", ctime: 1, path: "Ideas/Old draft.md" },
    { id: "bm_welcome", type: "file", ctime: 1, path: "Meta/Welcome to Corvane.md" },
  ],
};

/** Writes the bookmarks into the vault, sets the theme and reloads, so the session reads both. */
async function ready({ app, ui, vaultPath }: SceneContext, theme: "dark" | "light"): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  mkdirSync(join(vaultPath!, ".corvane"), { recursive: true });
  writeFileSync(join(vaultPath!, ".corvane", "bookmarks.json"), JSON.stringify(BOOKMARKS, null, 2));
  await app.invoke("config_write", { patch: { settings: { appearance: { theme } } } });
  await app.execute("window.__beforeReload = true; location.reload();");
  await ui.waitUntil(`return !window.__beforeReload && document.querySelector("[data-testid=app-shell]") !== null;`, { timeoutMs: 20_000 });
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
  await app.execute(`${SESSION}.workspace.openFile("Projects/Japan Trip Planning.md");`);
  await ui.settle();
}

async function showBookmarks({ ui }: SceneContext): Promise<void> {
  await ui.click(await ui.byRole("tab", "Bookmarks"));
  await ui.find('[data-testid="bookmarks"] .crp-bookmark__row');
  await ui.waitUntil("return document.querySelector('.crp-bookmark__missing') !== null;");
}

export const scenes: Scene[] = [
  {
    name: "bookmarks",
    async play(context) {
      await ready(context, "dark");
      await showBookmarks(context);
      const { ui } = context;
      await ui.click(await ui.find('[data-testid="bookmarks"] [role="tree"]'));
      await ui.press("ArrowDown");
      await ui.settle();
    },
  },
  {
    name: "bookmarks-add-menu",
    async play(context) {
      await ready(context, "light");
      await showBookmarks(context);
      const { ui } = context;
      await ui.click(await ui.byRole("button", "Add bookmark"));
      await ui.hover(await ui.byRole("menuitem", "Bookmark a heading"));
      await ui.find('[role="menuitem"][aria-disabled="true"], [role="menu"] [role="menu"], [role="menu"] + [role="menu"]', { timeoutMs: 5_000 }).catch(() => undefined);
      await ui.settle();
    },
  },
  {
    name: "insert-template",
    async play(context) {
      await ready(context, "dark");
      const { app, ui } = context;
      await app.execute(`void ${SESSION}.commands.run("templates:insert-template");`);
      await ui.find('[role="dialog"] input');
      await ui.type("no");
      await ui.settle();
    },
  },
];
