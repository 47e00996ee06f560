// The side panels over the seeded demo vault, each in both themes: the file
// explorer (also filtering), the search panel (also with its syntax help), the
// tags, the outline of a note and the file properties.
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const NOTE = "Projects/Kyoto.md";

async function ready({ app, ui }: SceneContext, theme: "dark" | "light"): Promise<void> {
  await ui.find("[data-testid=app-shell] [data-testid=file-explorer]", { timeoutMs: 20_000 });
  await app.execute(`
    const session = ${SESSION};
    session.settings.update({ appearance: { theme: "${theme}" } });
    session.workspace.openFile("${NOTE}");
  `);
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
}

/** Shows a view in a sidebar, opening the sidebar. */
async function showInSidebar({ app, ui }: SceneContext, side: "left" | "right", type: string, state: Record<string, unknown> = {}): Promise<void> {
  await app.execute(`
    const { workspace } = ${SESSION};
    workspace.toggleSidebar("${side}", false);
    workspace.openView({ type: "${type}", state: ${JSON.stringify(state)} }, { side: "${side}" });
  `);
  await ui.find(`.sh-sidebar--${side} .sh-leaf[data-view="${type}"]`, { timeoutMs: 10_000 });
}

type Play = (context: SceneContext) => Promise<void>;

const PANELS: [string, Play][] = [
  [
    "explorer",
    async (context) => {
      await context.ui.click('.ex__row[data-path="Projects"]');
      await context.ui.find('.ex__row[data-path="Projects/Kyoto.md"].is-selected');
      await context.ui.press("ArrowDown");
    },
  ],
  [
    "explorer-filter",
    async (context) => {
      await context.ui.click(await context.ui.byRole("button", "Filter files"));
      await context.ui.type("kyo");
      await context.ui.find(".ex__row mark");
    },
  ],
  [
    "search",
    async (context) => {
      await showInSidebar(context, "left", "search", { query: "garden", focusSeq: 1 });
      await context.ui.find(".crp-search__row--match");
      await context.ui.click(await context.ui.byRole("combobox", "Search the vault"));
      await context.ui.press("ArrowDown");
      await context.ui.press("ArrowDown");
    },
  ],
  [
    "search-help",
    async (context) => {
      await showInSidebar(context, "left", "search", { focusSeq: 1 });
      await context.ui.click(await context.ui.byRole("button", "Search syntax help"));
      await context.ui.find(".crp-help");
    },
  ],
  [
    "tags",
    async (context) => {
      await showInSidebar(context, "left", "tags");
      const toggle = await context.ui.find('.tg-row[title="#project"] .tg-row__toggle');
      await context.ui.click(toggle);
      await context.ui.find('.tg-row[title="#project/alpha"]');
    },
  ],
  [
    "outline",
    async (context) => {
      // The note with the most headings, its cursor on the third one.
      await context.app.execute(`
        const { vault, workspace } = ${SESSION};
        const note = vault.allNotes().reduce((best, each) => (each.headings.length > best.headings.length ? each : best));
        workspace.openFile(note.path);
        window.__outlineNote = note;
      `);
      await showInSidebar(context, "right", "outline");
      await context.ui.find(".ol-row");
      // The panel listens once it has drawn; send until it marks the heading.
      await context.ui.waitUntil(`
        const note = window.__outlineNote;
        const heading = note.headings[Math.min(2, note.headings.length - 1)];
        window.dispatchEvent(new CustomEvent("corvane:editor-heading", { detail: { path: note.path, line: heading.line } }));
        return document.querySelector('.ol-row[aria-current="location"]') !== null;
      `);
    },
  ],
  [
    "file-properties",
    async (context) => {
      await showInSidebar(context, "right", "file-properties");
      await context.ui.find(".fp-fact");
    },
  ],
];

export const scenes: Scene[] = PANELS.flatMap(([name, play]): Scene[] => [
  {
    name,
    async play(context) {
      await ready(context, "dark");
      await play(context);
    },
  },
  {
    name: `${name}-light`,
    async play(context) {
      await ready(context, "light");
      await play(context);
    },
  },
]);
