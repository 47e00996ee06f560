// Completions while typing in the real window: links after "[[", the "/"
// block templates at a line start, and the vault's tags inside the frontmatter.
import type { DesktopApp } from "./support/app";
import { closeNoteApp, editorText, makeNoteVault, openNote, SESSION, selectInEditor, waitForValue, type NoteVault } from "./support/noteVault";
import type { PageUi } from "./support/ui";

let vault: NoteVault;
let app: DesktopApp | null = null;
let ui: PageUi;

afterAll(async () => {
  await closeNoteApp(app);
  vault?.remove();
});

const labels = () => app!.execute<string[]>(`return [...document.querySelectorAll(".cr-complete .cm-completionLabel")].map((node) => node.textContent);`);
const listShown = () => app!.execute<boolean>(`return document.querySelector(".cr-complete") !== null;`);

async function startLine(text = ""): Promise<void> {
  await app!.execute(`const ws = ${SESSION}.workspace; ws.setLeafState(ws.activeLeafId(), { mode: "source" });`);
  await ui.waitUntil(`return document.querySelector(".cr-md-view").dataset.mode === "source";`);
  const length = (await editorText(app!)).length;
  await selectInEditor(app!, length);
  await ui.press("Enter");
  if (text !== "") await ui.type(text);
}

describe("completions", () => {
  beforeAll(async () => {
    vault = makeNoteVault({
      "Notes.md": "---\ntags: []\n---\nStart",
      "Plan.md": "---\ntags: [travel]\n---\n",
      "Planet.md": "---\ntags: [home, travel]\n---\n",
    });
    ({ app, ui } = await openNote(vault, "Notes.md"));
  });

  it("accepting a link with ]] already after the cursor leaves exactly one pair", async () => {
    await startLine("[[Pl");
    await ui.waitUntil(() => labels().then((shown) => shown.includes("Plan")));
    expect(await editorText(app!)).toMatch(/\[\[Pl\]\]$/);
    await new Promise((done) => setTimeout(done, 300));
    const index = (await labels()).indexOf("Plan");
    for (let step = 0; step < index; step++) await ui.press("ArrowDown");
    await ui.press("Enter");
    await waitForValue(() => editorText(app!).then((text) => text.split("\n").pop()), "[[Plan]]");
  });

  it("offers Table and Task for /ta at a line start, and nothing inside a word", async () => {
    await startLine("/ta");
    // The list may first show what "/" alone offers; it narrows as the keys arrive.
    await waitForValue(() => labels(), ["Table", "Task"]);
    await ui.press("Escape");
    await startLine("a/ta");
    await new Promise((done) => setTimeout(done, 500));
    expect(await listShown()).toBe(false);
  });

  it("offers the vault's tags for the next item of a tags list", async () => {
    await ui.press("Escape");
    await ui.click(".cr-md-cm .cm-content");
    await selectInEditor(app!, "---\ntags: [".length);
    await ui.type("a, ");
    await waitForValue(() => labels(), ["travel", "home"]);
  });
});
