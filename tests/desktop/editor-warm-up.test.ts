// The note editor runs once, unseen, while the vault list shows: the list
// looks as it did, nothing of that editor stays in the page, and the note the
// opened vault shows next is drawn, edited and saved as ever.
import { startApp, withRecentVaults, type DesktopApp } from "./support/app";
import { closeNoteApp, editorText, makeNoteVault, waitForValue, type NoteVault } from "./support/noteVault";
import { vaultIdFor } from "./support/page";
import { pageUi } from "./support/ui";

let vault: NoteVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

const NOTE = "# Welcome\n\nOne note.\n";
const VAULT_ROW = ".sh-recent__open";
const EDITOR = ".cr-md-view .cr-md-cm .cm-editor";

describe("the note editor run ahead on the vault list", () => {
  it("leaves nothing in the page, and the vault's note then opens in its editor and saves what is typed", async () => {
    vault = makeNoteVault({ "Welcome.md": NOTE });
    app = await startApp({
      configHome: vault.configHome,
      prepare: withRecentVaults([{ id: vaultIdFor(vault.root), name: "Notes", path: vault.root, lastOpenedMs: Date.UTC(2026, 11, 1) }]),
    });
    const ui = pageUi(app);
    await ui.find(VAULT_ROW, { timeoutMs: 20_000 });
    await ui.waitUntil(`return performance.getEntriesByName("corvane:editor-warmed").length === 1;`, { timeoutMs: 10_000 });
    expect(
      await app.execute(`return {
        leftovers: document.querySelectorAll(".sh-editor-warm-up, .cm-editor").length,
        listed: [...document.querySelectorAll(${JSON.stringify(VAULT_ROW)})].map((row) => row.textContent.includes("Notes")),
      };`),
    ).toEqual({ leftovers: 0, listed: [true] });

    await ui.click(VAULT_ROW);
    await ui.find("[data-testid=app-shell]", { timeoutMs: 20_000 });
    await app.execute(`window.__corvaneAutomation.appStore().getState().session.workspace.openFile("Welcome.md");`);
    await ui.find(EDITOR, { timeoutMs: 15_000 });
    expect(await editorText(app)).toBe(NOTE);
    expect(await app.execute(`return document.querySelectorAll(".cm-editor").length;`)).toBe(1);

    await ui.click(".cr-md-cm .cm-content");
    await ui.press("Ctrl+End");
    await ui.type("More.");
    await waitForValue(() => vault.read("Welcome.md"), `${NOTE}More.`);
  });
});
