// The keyboard focus when a note's editor appears: it takes the focus only
// when nothing else holds it (as at start-up, with the restored note). A
// field the user clicked while the note was still opening keeps the keys, and
// the note on disk stays as it was.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, type DesktopApp } from "./support/app";
import { closeNoteApp, editorText, makeNoteVault, openNote, SESSION, type NoteVault } from "./support/noteVault";
import { pageUi, type PageUi } from "./support/ui";

let vault: NoteVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

const NOTE = "# Plan\n\nbody\n";
const OTHER = "# Other\n";
/** Longer than the autosave delay: typed text would be on disk by then. */
const AUTOSAVE_WAIT_MS = 1_200;
const EDITOR = ".cr-md-view .cr-md-cm .cm-editor";
const LAYOUT = ".corvane/workspace.json";

/** Runs the program once with `Plan.md` open beside the file explorer, so the next start restores both. */
async function firstRun(): Promise<void> {
  vault = makeNoteVault({ "Plan.md": NOTE });
  const opened = await openNote(vault, "Plan.md");
  app = opened.app;
  const layoutSaved = () => {
    if (!existsSync(join(vault.root, LAYOUT))) return false;
    const text = readFileSync(join(vault.root, LAYOUT), "utf8");
    const left = (JSON.parse(text) as { left?: { tabs?: { view?: { type?: string } }[]; activeIndex?: number } }).left;
    return text.includes('"Plan.md"') && left?.tabs?.[left.activeIndex ?? -1]?.view?.type === "file-explorer";
  };
  await opened.ui.waitUntil(async () => layoutSaved(), { message: "the layout never reached the disk" });
  await closeNoteApp(app);
  app = null;
}

/** Starts the program again on the same vault and waits for its left sidebar. */
async function restart(): Promise<PageUi> {
  app = await startApp({ configHome: vault.configHome });
  const ui = pageUi(app);
  await ui.find("[data-testid=app-shell] .sh-sidebar--left .sh-leaf", { timeoutMs: 20_000 });
  return ui;
}

/** Waits until a note's editor is there and has had its frames to take the focus. */
async function editorShown(ui: PageUi): Promise<void> {
  await ui.find(EDITOR, { timeoutMs: 20_000 });
  await ui.settle();
  await new Promise((done) => setTimeout(done, 300));
}

describe("the focus when a note's editor appears", () => {
  it("stays in the search box the user clicked while a note was opening; the keys go there and the note is unchanged", async () => {
    vault = makeNoteVault({ "Plan.md": NOTE, "Other.md": OTHER });
    const opened = await openNote(vault, "Plan.md");
    app = opened.app;
    const { ui } = opened;
    await ui.click(await ui.byRole("tab", /^Search/, { within: await ui.find(".sh-sidebar--left") }));
    await ui.click(await ui.byRole("combobox", "Search the vault"));
    // A note opens in the active tab (as a restored tab does at start-up) after the click.
    await app.execute(`${SESSION}.workspace.openFile("Other.md");`);
    await ui.waitUntil(async () => (await editorText(app!)) === OTHER, { message: "Other.md never showed" });
    await editorShown(ui);
    await ui.type("lighthouse");
    expect(await app.execute<string | null>("return document.activeElement?.getAttribute('aria-label') ?? null;")).toBe("Search the vault");
    expect(await app.execute<string>("return document.activeElement.value;")).toBe("lighthouse");
    expect(await editorText(app)).toBe(OTHER);
    await new Promise((done) => setTimeout(done, AUTOSAVE_WAIT_MS));
    expect(vault.read("Other.md")).toBe(OTHER);
  });

  it("goes to the restored note's editor when nothing else took it (the explorer shows the note's row without taking it)", async () => {
    await firstRun();
    const ui = await restart();
    await editorShown(ui);
    await ui.waitUntil(`return document.activeElement?.closest(${JSON.stringify(EDITOR)}) != null;`, { message: "the editor never took the focus" });
    await ui.press("Ctrl+End");
    await ui.type("more");
    await ui.waitUntil(() => Promise.resolve(vault.read("Plan.md") === NOTE + "more"), { message: "the typed text never reached the disk" });
    expect(await app!.execute<string | null>(`return ${SESSION}.workspace.activeFile();`)).toBe("Plan.md");
  });
});
