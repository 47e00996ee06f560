// Changes made to an open note by another program: a rewrite while the tab
// holds unsaved text opens the conflict banner, "Keep both" keeps the text as
// a copy in a new tab; a deletion keeps the tab, and "Recreate" writes it back.
import { readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import type { DesktopApp } from "./support/app";
import { closeNoteApp, editorText, makeNoteVault, noticeShown, openNote, SESSION, waitForValue, type NoteVault } from "./support/noteVault";

let vault: NoteVault;
let app: DesktopApp | null = null;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

async function typeUnsaved(ui: Awaited<ReturnType<typeof openNote>>["ui"], text: string): Promise<void> {
  await ui.click(".cr-md-cm .cm-content");
  await ui.press("Ctrl+End");
  await ui.type(text);
}

describe("outside changes of an open note", () => {
  it("a rewrite on disk while unsaved shows the conflict; Keep both opens the copy of my text", async () => {
    vault = makeNoteVault({ "Trip.md": "one\n" });
    const opened = await openNote(vault, "Trip.md");
    app = opened.app;
    const { ui } = opened;
    // A long autosave delay keeps the typed text unsaved while the file changes.
    await app.execute(`${SESSION}.settings.update({ editor: { autosaveDelayMs: 10000 } });`);
    await typeUnsaved(ui, "mine");
    vault.write("Trip.md", "one\ntheirs\n");
    const banner = await ui.find(".cr-banner-warning", { timeoutMs: 15_000 });
    expect(await ui.text(banner)).toContain(
      "This note changed on disk while you were editing. Nothing has been overwritten. Choose what to keep; the other version is always saved as a copy first.",
    );
    expect(await ui.text(".cr-md-save")).toBe("Conflict");
    await ui.click(await ui.byRole("button", "Show differences"));
    const diff = await ui.find(".cr-diff");
    expect(await ui.text(diff)).toContain("theirs");
    expect(await ui.text(diff)).toContain("mine");
    await ui.click(await ui.byRole("button", "Hide differences"));
    expect(await ui.findAll(".cr-diff")).toHaveLength(0);

    await ui.click(await ui.byRole("button", "Keep both"));
    await waitForValue(() => readdirSync(vault.root).filter((name) => name.startsWith("Trip (conflict ")).length, 1);
    const copy = readdirSync(vault.root).find((name) => name.startsWith("Trip (conflict "))!;
    expect(vault.read(copy)).toBe("one\nmine");
    expect(vault.read("Trip.md")).toBe("one\ntheirs\n");
    await ui.waitUntil(`return ${SESSION}.workspace.activeFile() === ${JSON.stringify(copy)};`);
    await ui.waitUntil(noticeShown(`Your version was saved as "${copy}"`));
  });

  it("a deletion on disk while unsaved keeps the tab with its banner, and Recreate writes the text back", async () => {
    vault = makeNoteVault({ "Gone.md": "kept " });
    const opened = await openNote(vault, "Gone.md");
    app = opened.app;
    const { ui } = opened;
    await app.execute(`${SESSION}.settings.update({ editor: { autosaveDelayMs: 10000 } });`);
    await typeUnsaved(ui, "words");
    rmSync(join(vault.root, "Gone.md"));
    const banner = await ui.find(".cr-banner-danger", { timeoutMs: 15_000 });
    expect(await ui.text(banner)).toContain("File was deleted. Your text is still here. Recreate the file to keep it, or close this tab.");
    expect(await editorText(app)).toBe("kept words");
    await ui.click(await ui.byRole("button", "Recreate"));
    await waitForValue(() => vault.read("Gone.md"), "kept words");
    await ui.waitUntil(`return document.querySelector(".cr-banner-danger") === null;`);
  });
});
