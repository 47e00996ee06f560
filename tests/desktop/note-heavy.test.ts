// A long note of tables and formulas in the real window, which has no idle
// callbacks: the editor's own steps (one a frame) parse it ahead of the screen
// and hand their trees over, the tables mid-note are drawn, and keys typed
// there land and are saved.
import type { DesktopApp } from "./support/app";
import { closeNoteApp, EDITOR_VIEW, editorText, makeNoteVault, openNote, waitForValue, type NoteVault } from "./support/noteVault";

let vault: NoteVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

/** Tables with formulas and links, and block formulas between them: some 3,000 blocks. */
function heavyNote(): string {
  const blocks: string[] = [];
  for (let index = 0; index < 1_500; index++) {
    blocks.push(`| n | formula | link |\n| --- | --- | --- |\n| ${index} | $x_{${index}}^2$ | [[Other]] |\n| ${index}.1 | $y$ | text |`);
    blocks.push(`$$\n\\sum_{k=0}^{${index}} \\frac{k^2}{${index} + 1}\n$$`);
  }
  return blocks.join("\n\n") + "\n";
}

describe("a long note of tables and formulas", () => {
  it("is parsed ahead of the screen in the editor's own steps, shows its tables mid-note, and keeps the keys typed there", async () => {
    const note = heavyNote();
    vault = makeNoteVault({ "Heavy.md": note, "Other.md": "# Other\n" });
    const opened = await openNote(vault, "Heavy.md");
    app = opened.app;
    const { ui } = opened;
    const middle = note.indexOf("| 750 |");
    // Counts the trees the steps hand over: transactions that carry nothing else (the
    // background parser of the editor library hands its trees over in an effect). On a
    // quick machine the steps may have parsed the whole note before the counter is in
    // place: the parser's own state then already covers the document.
    await app.execute(
      `const view = ${EDITOR_VIEW};
      window.__steps = 0;
      const parser = view.state.values.find((value) => value && value.context && typeof value.context.treeLen === "number");
      window.__parsedBefore = !!parser && parser.context.treeLen >= view.state.doc.length;
      const update = view.update;
      view.update = function (transactions) {
        if (transactions.some((tr) => !tr.docChanged && !tr.selection && tr.effects.length === 0 && !tr.reconfigured)) window.__steps++;
        return update.call(this, transactions);
      };
      view.focus();
      view.dispatch({ selection: { anchor: arguments[0] }, scrollIntoView: true });`,
      middle,
    );
    await ui.waitUntil(
      `const view = ${EDITOR_VIEW};
      return [...document.querySelectorAll(".cr-md-cm .cm-cr-table")].some((table) => view.posAtDOM(table) > arguments[0] - 5000);`.replace("arguments[0]", String(middle)),
      { timeoutMs: 15_000 },
    );
    await ui.waitUntil("return window.__steps >= 1 || window.__parsedBefore;", { timeoutMs: 15_000 });

    await app.execute(`${EDITOR_VIEW}.dispatch({ selection: { anchor: arguments[0] } });`, middle + 2);
    await ui.type("77");
    const expected = note.slice(0, middle + 2) + "77" + note.slice(middle + 2);
    await waitForValue(() => editorText(app!), expected);
    await waitForValue(() => vault.read("Heavy.md"), expected, 15_000);
  });
});
