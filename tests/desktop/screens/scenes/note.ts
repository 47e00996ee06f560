// Note tabs: the demo vault's trip note in live preview, source and reading
// (light and dark), a conflict with its differences shown, the link
// completion list, formulas, callouts, nested quotes and lists, and a note
// embed drawn in live preview.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Scene, SceneContext } from "../scene";

const TRIP = "Projects/Japan Trip Planning.md";
const SESSION = "window.__corvaneAutomation.appStore().getState().session";

async function showTrip({ app, ui }: SceneContext, mode: "live" | "source" | "reading", theme: "dark" | "light" = "dark"): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  await app.execute(`${SESSION}.settings.update({ appearance: { theme: arguments[0] } });`, theme);
  await app.execute(`${SESSION}.workspace.openFile(arguments[0], { mode: arguments[1] });`, TRIP, mode);
  await ui.waitUntil(`return document.querySelector('.cr-md-view[data-mode="${mode}"] .cr-md-crumb-title')?.textContent === "Japan Trip Planning";`, { timeoutMs: 15_000 });
  if (mode === "reading") await ui.waitUntil(`return document.querySelector(".cr-reading h1") !== null;`);
  else await ui.waitUntil(`return document.querySelector(".cr-md-cm .cm-line") !== null;`);
  await app.executeAsync("document.fonts.ready.then(() => arguments[0](true));");
}

const MATH_NOTE = "Math notes.md";
const MATH_TEXT = [
  "# Math notes",
  "",
  "Euler's identity $e^{i\\pi} + 1 = 0$ sits inline, and so does $\\sqrt{a^2 + b^2}$.",
  "",
  "$$",
  "\\int_0^1 x^2\\,dx = \\frac{1}{3}",
  "$$",
  "",
  "A sum with limits:",
  "",
  "$$",
  "\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}",
  "$$",
  "",
  "$$",
  "\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}",
  "$$",
  "",
].join("\n");

const BLOCKS_NOTE = "Reading list.md";
const BLOCKS_TEXT = [
  "# Reading list",
  "",
  "> [!tip] Start small",
  "> One chapter a day is plenty.",
  "",
  "> [!warning] Library due dates",
  "> Two books go back on Friday.",
  "",
  "> A quote",
  "> > quoted inside it",
  "> > > and once more",
  "",
  "- Novels",
  "  - Japanese",
  "    - Kawabata",
  "      - Snow Country",
  "        - the train scene",
  "          - the window",
  "- Essays",
  "",
].join("\n");

const EMBED_NOTE = "Trip summary.md";
const EMBED_TEXT = "# Trip summary\n\nThe plan, as it stands:\n\n![[Japan Trip Planning]]\n\nEverything above comes from the trip note itself.\n";

/** Writes a note into the demo vault and shows it in live preview with the cursor on its first line. */
async function showWritten({ app, ui, vaultPath }: SceneContext, path: string, text: string, ready: string, theme: "dark" | "light"): Promise<void> {
  await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
  writeFileSync(join(vaultPath!, path), text);
  await app.execute(`${SESSION}.settings.update({ appearance: { theme: arguments[0] } });`, theme);
  await app.execute(`${SESSION}.workspace.openFile(arguments[0], { mode: "live" });`, path);
  await ui.waitUntil(`return document.querySelector('.cr-md-view[data-mode="live"] .cr-md-crumb-title')?.textContent === ${JSON.stringify(path.replace(/\.md$/, ""))};`, { timeoutMs: 15_000 });
  await ui.waitUntil(ready, { timeoutMs: 15_000 });
  await app.executeAsync("document.fonts.ready.then(() => arguments[0](true));");
  await app.execute("document.activeElement?.blur();");
}

const mathDrawn = `return document.querySelectorAll(".cm-cr-math .katex").length >= 5 && document.fonts.check("16px KaTeX_Main");`;
const blocksDrawn = `return document.querySelectorAll(".cm-cr-callout").length >= 4 && document.querySelectorAll(".cm-cr-li").length >= 7;`;
const embedDrawn = `return document.querySelector(".cm-cr-embed .cm-cr-embed-body .cr-embed-content")?.textContent.trim().length > 0;`;

export const scenes: Scene[] = [
  { name: "note-math", play: (context) => showWritten(context, MATH_NOTE, MATH_TEXT, mathDrawn, "dark") },
  { name: "note-math-light", play: (context) => showWritten(context, MATH_NOTE, MATH_TEXT, mathDrawn, "light") },
  { name: "note-blocks-live", play: (context) => showWritten(context, BLOCKS_NOTE, BLOCKS_TEXT, blocksDrawn, "dark") },
  { name: "note-blocks-live-light", play: (context) => showWritten(context, BLOCKS_NOTE, BLOCKS_TEXT, blocksDrawn, "light") },
  {
    name: "note-blocks-reading",
    play: async (context) => {
      await showWritten(context, BLOCKS_NOTE, BLOCKS_TEXT, blocksDrawn, "dark");
      await context.app.execute(`${SESSION}.workspace.openFile(arguments[0], { mode: "reading" });`, BLOCKS_NOTE);
      await context.ui.waitUntil(`return document.querySelectorAll(".cr-reading .cr-callout-icon svg").length >= 2;`, { timeoutMs: 15_000 });
    },
  },
  { name: "note-embed-live", play: (context) => showWritten(context, EMBED_NOTE, EMBED_TEXT, embedDrawn, "dark") },
  { name: "note-embed-live-light", play: (context) => showWritten(context, EMBED_NOTE, EMBED_TEXT, embedDrawn, "light") },
  { name: "note-live", play: (context) => showTrip(context, "live") },
  { name: "note-live-light", play: (context) => showTrip(context, "live", "light") },
  { name: "note-source", play: (context) => showTrip(context, "source") },
  { name: "note-source-light", play: (context) => showTrip(context, "source", "light") },
  { name: "note-reading", play: (context) => showTrip(context, "reading") },
  { name: "note-reading-light", play: (context) => showTrip(context, "reading", "light") },
  {
    name: "note-conflict",
    async play(context) {
      const { app, ui, vaultPath } = context;
      await showTrip(context, "live");
      await ui.click(".cr-md-cm .cm-content");
      await ui.press("Ctrl+End");
      await ui.type("Ask about the ryokan.");
      writeFileSync(join(vaultPath!, TRIP), "---\ntags: [projects, travel]\nstatus: booked\n---\n# Japan trip planning\n\nFlights are booked.\n");
      await ui.waitUntil(`return document.querySelector(".cr-banner-warning") !== null;`, { timeoutMs: 15_000 });
      await ui.click(await ui.byRole("button", "Show differences"));
      await ui.find(".cr-diff");
      await app.execute("document.activeElement?.blur();");
    },
  },
  {
    name: "note-completions",
    async play(context) {
      const { ui } = context;
      await showTrip(context, "live");
      await ui.click(".cr-md-cm .cm-content");
      await ui.press("Ctrl+End");
      await ui.type("See [[K");
      await ui.find(".cr-complete");
    },
  },
];
