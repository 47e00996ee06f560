// The link panels over the seeded demo vault, each in both themes: backlinks
// with both sections open, outgoing links with one unresolved row, the saved
// versions of a note compared in one column and side by side, and the trash.
import type { Scene, SceneContext } from "../scene";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const NOTE = "Projects/Kyoto.md";

async function ready({ app, ui }: SceneContext, theme: "dark" | "light"): Promise<void> {
  await ui.find("[data-testid=app-shell] [data-testid=file-explorer]", { timeoutMs: 20_000 });
  await app.execute(`${SESSION}.settings.update({ appearance: { theme: "${theme}" } });`);
  await ui.waitUntil(`return document.documentElement.dataset.theme === "${theme}";`);
}

/** Runs an async script in the page with the session's engine as `vault` and its workspace as `workspace`. */
async function inPage({ app }: SceneContext, body: string): Promise<void> {
  const failure = await app.executeAsync<string | null>(`
    const done = arguments[arguments.length - 1];
    const { vault, workspace } = ${SESSION};
    (async () => { ${body} })().then(() => done(null), (error) => done(String(error)));
  `);
  if (failure !== null) throw new Error(failure);
}

/** Shows a view in the right sidebar, opening the sidebar. */
async function showInSidebar({ app, ui }: SceneContext, type: string): Promise<void> {
  await app.execute(`
    const { workspace } = ${SESSION};
    workspace.toggleSidebar("right", false);
    workspace.openView({ type: "${type}", state: {} }, { side: "right" });
  `);
  await ui.find(`.sh-sidebar--right .sh-leaf[data-view="${type}"]`, { timeoutMs: 10_000 });
}

/** Saves the note twice with changes in the middle, keeping a version at each save. */
async function withVersions(context: SceneContext): Promise<void> {
  await inPage(
    context,
    `
    await vault.updateConfig({ snapshotIntervalMs: 0 });
    const path = ${JSON.stringify(NOTE)};
    const lines = (await vault.readNote(path)).content.split("\\n");
    const middle = lines.findIndex((line) => line.startsWith("# ")) + 2;
    lines.splice(middle, 0, "Book the ryokan in Arashiyama before the end of the month.");
    await vault.saveNote(path, lines.join("\\n"));
    lines[middle] = "Booked the ryokan in Arashiyama for two nights.";
    lines.splice(middle + 1, 0, "Ask about the early breakfast.");
    await vault.saveNote(path, lines.join("\\n"));
    workspace.openFile(path);
  `,
  );
}

type Play = (context: SceneContext) => Promise<void>;

const SCENES: [string, Play][] = [
  [
    "backlinks",
    async (context) => {
      // A note linked from a few others, also named without a link in a new note.
      await inPage(
        context,
        `
        const notes = vault.allNotes().filter((note) => !note.path.startsWith("Daily/") && !note.path.startsWith("Templates/"));
        const linked = notes.filter((note) => vault.getBacklinks(note.path).length >= 2);
        const best = linked.reduce((a, b) => (vault.getBacklinks(b.path).length < vault.getBacklinks(a.path).length ? b : a));
        const name = best.path.replace(/^.*\\//, "").replace(/\\.md$/, "");
        await vault.saveNote("Inbox/Lunch notes.md", "We talked about " + name.toLowerCase() + " over lunch, and how it changed the plan for the spring.\\nMore on " + name + " next week, after the review.\\n", { expectedMtimeMs: null });
        workspace.openFile(best.path);
      `,
      );
      await showInSidebar(context, "backlinks");
      await context.ui.find(".crp-link__file");
      await context.ui.click(await context.ui.byRole("button", /^Unlinked mentions/));
      await context.ui.find(".crp-link__unlinked");
      // The pointer leaves the section header it opened.
      await context.ui.pointerTo(600, 700);
    },
  ],
  [
    "outgoing-links",
    async (context) => {
      await inPage(
        context,
        `
        const names = vault.allNotes().filter((note) => !note.path.startsWith("Daily/") && !note.path.startsWith("Templates/")).slice(0, 3).map((note) => note.path.replace(/\\.md$/, ""));
        const text = ["# Trip plan", "", "Start from [[" + names[0] + "]], then [[" + names[1] + "]].", "Back to [[" + names[0] + "]] on the last day.", "![[" + names[2] + "]]", "Still to write: [[Packing list]].", ""].join("\\n");
        await vault.saveNote("Trip plan.md", text, { expectedMtimeMs: null });
        workspace.openFile("Trip plan.md");
      `,
      );
      await showInSidebar(context, "outgoing-links");
      await context.ui.find('.crp-link__out-row[data-section="unresolved"]');
    },
  ],
  [
    "file-recovery",
    async (context) => {
      await withVersions(context);
      await showInSidebar(context, "file-recovery");
      await context.ui.find(".crp-diff .crp-diff__line");
    },
  ],
  [
    "file-recovery-split",
    async (context) => {
      await withVersions(context);
      // Side by side wants the width of the main area.
      await context.app.execute(`${SESSION}.workspace.openView({ type: "file-recovery", state: { file: ${JSON.stringify(NOTE)}, mode: "split" } }, { newTab: true });`);
      await context.ui.waitUntil(`return document.querySelectorAll('.crp-diff__split [data-op="add"]').length >= 2;`);
    },
  ],
  [
    "trash",
    async (context) => {
      await inPage(
        context,
        `
        const notes = vault.allNotes().filter((note) => note.path.includes("/") && !note.path.startsWith("Daily/") && !note.path.startsWith("Templates/") && note.path !== ${JSON.stringify(NOTE)});
        for (const note of notes.slice(-3)) await vault.trash(note.path);
        await vault.createFolder("Old drafts");
        await vault.saveNote("Old drafts/Outline.md", "# Outline\\n", { expectedMtimeMs: null });
        await vault.trash("Old drafts");
      `,
      );
      await context.app.execute(`${SESSION}.workspace.openView({ type: "trash", state: {} }, { newTab: true });`);
      await context.ui.find(".crp-trash__row");
    },
  ],
];

export const scenes: Scene[] = SCENES.flatMap(([name, play]): Scene[] => [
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
