// Modes and keys of a note tab through WebKitGTK's own input: Mod+E flips to
// reading and back, ticking a task in reading edits the note (and Ctrl+Z
// undoes it), an unknown mode opens in the default one, and the editor's keys
// (pairing, table Tab, Mod+Y, task boxes, Ctrl-click) work in the real window.
import type { DesktopApp } from "./support/app";
import { closeNoteApp, EDITOR_VIEW, editorText, makeNoteVault, openNote, SESSION, selectInEditor, waitForValue, type NoteVault } from "./support/noteVault";
import type { PageUi } from "./support/ui";

let vault: NoteVault;
let app: DesktopApp | null = null;
let ui: PageUi;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

const mode = () => app!.execute<string>(`return document.querySelector(".cr-md-view").dataset.mode;`);

describe("modes and keys of a note tab", () => {
  it("Mod+E reads and edits; a ticked task in reading edits its line, and Ctrl+Z undoes it", async () => {
    vault = makeNoteVault({ "Tasks.md": "# Tasks\n\nIntro\n> - [ ] x\n" });
    ({ app, ui } = await openNote(vault, "Tasks.md"));
    await ui.click(".cr-md-cm .cm-content");
    expect(await mode()).toBe("live");
    await ui.press("Ctrl+E");
    await ui.waitUntil(`return document.querySelector(".cr-md-view").dataset.mode === "reading";`);
    await ui.find(".cr-reading input.cr-task-checkbox");
    expect(await ui.text(await ui.byRole("button", "Switch to editing"))).toBe("");

    await ui.click(".cr-reading input.cr-task-checkbox");
    await waitForValue(() => editorText(app!), "# Tasks\n\nIntro\n> - [x] x\n");
    await waitForValue(() => vault.read("Tasks.md"), "# Tasks\n\nIntro\n> - [x] x\n");
    await ui.click(".cr-reading h1");
    await ui.press("Ctrl+Z");
    await waitForValue(() => editorText(app!), "# Tasks\n\nIntro\n> - [ ] x\n");
    await ui.press("Ctrl+Shift+Z");
    await waitForValue(() => editorText(app!), "# Tasks\n\nIntro\n> - [x] x\n");

    await ui.press("Ctrl+E");
    await ui.waitUntil(`return document.querySelector(".cr-md-view").dataset.mode === "live";`);
  });

  it("an unknown mode opens in the default mode", async () => {
    vault = makeNoteVault({ "A.md": "a" });
    ({ app, ui } = await openNote(vault, "A.md"));
    await app.execute(`${SESSION}.settings.update({ editor: { defaultMode: "source" } });`);
    await app.execute(`const ws = ${SESSION}.workspace; ws.setLeafState(ws.activeLeafId(), { mode: "bogus" });`);
    await ui.waitUntil(`return document.querySelector(".cr-md-view").dataset.mode === "source";`);
  });

  it("pairs markers, moves through table cells, redoes with Mod+Y, ticks task boxes and opens Ctrl-clicked links in a new tab", async () => {
    vault = makeNoteVault({ "Keys.md": "word\n\n| a | b |\n| --- | --- |\n| c | d |\n\n- [ ] box\n\nSee [[Other]]\n", "Other.md": "# Other\n" });
    ({ app, ui } = await openNote(vault, "Keys.md"));
    // Pairing: "*" over a selected word wraps it.
    await selectInEditor(app, 0, 4);
    await ui.type("*");
    await waitForValue(() => editorText(app!).then((text) => text.split("\n")[0]), "*word*");
    // Tab in a table cell moves to the next cell.
    const text = await editorText(app);
    await selectInEditor(app, text.indexOf("| a |") + 2);
    await ui.press("Tab");
    await waitForValue(() => app!.execute<number>(`return ${EDITOR_VIEW}.state.selection.main.head;`), text.indexOf("b |"));
    // Undo, then Mod+Y redoes.
    await selectInEditor(app, (await editorText(app)).length);
    await ui.type("z");
    await ui.press("Ctrl+Z");
    await waitForValue(() => editorText(app!).then((text) => text.endsWith("z")), false);
    await ui.press("Ctrl+Y");
    await waitForValue(() => editorText(app!).then((text) => text.endsWith("z")), true);
    // A task box drawn by the live preview ticks its task.
    await ui.click(".cr-md-cm .cm-cr-checkbox");
    await waitForValue(() => editorText(app!).then((text) => text.includes("- [x] box")), true);
    // Ctrl-click on a link opens its note in a new tab.
    await ui.click(".cr-md-cm .cm-cr-wikilink", { modifiers: ["Ctrl"] });
    await ui.waitUntil(`return ${SESSION}.workspace.activeFile() === "Other.md" && ${SESSION}.workspace.getState().main.leaves.length === 2;`);
  });
});
