// The backlinks, file-recovery and trash panels in the real window over a
// vault on disk: linking an unlinked mention rewrites its source file, a
// source rewritten by another program between listing and linking is left as
// that program wrote it; the note menu opens the saved versions of a note and
// restoring one writes it to disk; a note deleted from the explorer comes back
// from the trash panel.
import type { DesktopApp } from "./support/app";
import { closeNoteApp, EDITOR_VIEW, makeNoteVault, noticeShown, openNote, SESSION, waitForValue, type NoteVault } from "./support/noteVault";
import type { PageUi } from "./support/ui";

let vault: NoteVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

/** Clicks a button of the page by its accessible name in one script, so nothing the page does meanwhile comes between. */
const clickNow = (ui: PageUi, name: string) =>
  ui.app.execute(`[...document.querySelectorAll("button")].find((button) => button.getAttribute("aria-label") === arguments[0]).click();`, name);

/** Waits until the first element matching `css` holds this text. */
const shows = (ui: PageUi, css: string, text: string) =>
  ui.waitUntil(`return document.querySelector(${JSON.stringify(css)})?.textContent === ${JSON.stringify(text)};`, { message: `${css} did not show ${text}` });

describe("link panels in the window", () => {
  it("lists the notes linking to a note, links a mention on disk, and leaves a source rewritten meanwhile as it was written", async () => {
    vault = makeNoteVault({
      "Plans.md": "# Plans\n",
      "Index.md": "Start at [[Plans]].\n",
      "Weekly.md": "Review [[Plans]] on Monday.\n",
      "Talk.md": "We discussed the plans for the week.\n",
      "Chat.md": "More plans here.\n",
    });
    const opened = await openNote(vault, "Plans.md");
    app = opened.app;
    const { ui } = opened;
    await ui.click(await ui.byRole("button", "2 backlinks. Show backlinks"));
    const panel = await ui.find('[data-testid="backlinks-panel"]');
    await ui.waitUntil(`return [...document.querySelectorAll('[data-testid="backlinks-panel"] .crp-link__file-title')].map((t) => t.textContent).join() === "Index,Weekly";`, {
      message: "the linking notes were not listed",
    });

    await ui.click(await ui.byRole("button", /^Unlinked mentions/, { within: panel }));
    await ui.click(await ui.byRole("button", "Link mention in Talk, line 1", { within: panel }));
    await waitForValue(() => vault.read("Talk.md"), "We discussed the [[Plans|plans]] for the week.\n", 10_000);
    await ui.waitUntil(noticeShown("Linked “plans” in Talk"));
    await ui.waitUntil(`return [...document.querySelectorAll('[data-testid="backlinks-panel"] .crp-link__file-title')].map((t) => t.textContent).join() === "Index,Talk,Weekly,Chat";`, {
      message: "Talk did not move to the linked mentions",
    });

    // Another program rewrites Chat.md after the list was built; the click comes before the change is seen.
    await ui.byRole("button", "Link mention in Chat, line 1", { within: panel });
    const theirs = "Someone else rewrote this note.\n";
    vault.write("Chat.md", theirs);
    await clickNow(ui, "Link mention in Chat, line 1");
    await ui.waitUntil(noticeShown("The text changed in “Chat” since the list was built. The list has been refreshed."), { timeoutMs: 10_000 });
    await new Promise((done) => setTimeout(done, 1500));
    expect(vault.read("Chat.md")).toBe(theirs);
    await ui.waitUntil(`return !document.querySelector('[data-testid="backlinks-panel"]').textContent.includes("Chat");`, { message: "Chat stayed in the list" });
  });

  it("shows two saved versions of a note from its menu and restores the older one to disk", async () => {
    vault = makeNoteVault({ ".corvane/config.json": JSON.stringify({ snapshotIntervalMs: 0 }), "Diary.md": "first draft\n" });
    const opened = await openNote(vault, "Diary.md");
    app = opened.app;
    const { ui } = opened;
    await app.execute(`${SESSION}.settings.update({ editor: { autosaveDelayMs: 200 } });`);
    // Each edit arrives whole, so each is saved once.
    const append = (text: string) => app!.execute(`const view = ${EDITOR_VIEW}; view.dispatch({ changes: { from: view.state.doc.length, insert: arguments[0] } });`, text);
    await append("second");
    await waitForValue(() => vault.read("Diary.md"), "first draft\nsecond", 10_000);
    await append(" and third");
    await waitForValue(() => vault.read("Diary.md"), "first draft\nsecond and third", 10_000);

    await ui.click(await ui.byRole("button", "More options"));
    await ui.click(await ui.byRole("menuitem", "Show file recovery"));
    const panel = await ui.find('[data-testid="file-recovery-panel"]');
    await ui.waitUntil(`return document.querySelectorAll('[data-testid="file-recovery-panel"] [role="option"]').length === 2;`, { message: "two versions were not listed" });
    await shows(ui, '[data-testid="file-recovery-panel"] .crp-toolbar__title', "Diary");
    const versions = await ui.allByRole("option", undefined, panel);
    await ui.click(versions[1]!);
    await shows(ui, '[data-testid="file-recovery-panel"] .crp-recovery__hint', "Compared with the current note: 1 line only in the current text (+), 0 lines only in this version (−).");
    await ui.click(await ui.byRole("button", "Restore", { within: panel }));
    await ui.click(await ui.byRole("button", "Restore this version", { within: panel }));
    await waitForValue(() => vault.read("Diary.md"), "first draft\n", 10_000);
    // The editor takes the restored text, and the replaced text is a version too.
    await ui.waitUntil(`return document.querySelector('.cr-md-view[data-active="true"] .cm-content')?.textContent === "first draft";`, { message: "the editor kept the old text" });
    await ui.waitUntil(`return document.querySelectorAll('[data-testid="file-recovery-panel"] [role="option"]').length === 3;`, { message: "the replaced text was not kept" });
  });

  it("brings a note deleted from the explorer back with Restore in the trash panel", async () => {
    vault = makeNoteVault({ "Keep.md": "keep\n", "Inbox/Draft.md": "a draft\n" });
    const opened = await openNote(vault, "Keep.md");
    app = opened.app;
    const { ui } = opened;
    await ui.click('.ex__row[data-path="Inbox"]');
    await ui.press("ArrowRight");
    await ui.click('.ex__row[data-path="Inbox/Draft.md"]');
    await ui.press("Delete");
    await waitForValue(() => vault.read("Inbox/Draft.md"), null, 10_000);

    await ui.press("Ctrl+p");
    await ui.find('[data-cr-overlay="palette"] input:focus');
    await ui.type("Open trash");
    await ui.press("Enter");
    const panel = await ui.find('[data-testid="trash-panel"]');
    await shows(ui, '[data-testid="trash-panel"] .crp-trash__row-name', "Draft.md");
    await ui.click(await ui.byRole("button", "Restore Draft.md", { within: panel }));
    await waitForValue(() => vault.read("Inbox/Draft.md"), "a draft\n", 10_000);
    await ui.waitUntil(noticeShown("Restored “Draft.md”"));
    await shows(ui, '[data-testid="trash-panel"] .crp-message__title', "Trash is empty");
  });
});
