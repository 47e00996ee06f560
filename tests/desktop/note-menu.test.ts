// The bookmark and file-recovery entries of a note tab's "More options" menu:
// "Add bookmark" stores the note in the vault's bookmarks on disk (once),
// "Show file recovery" opens the note's versions in the right sidebar, and
// neither is offered while its core module is off.
import type { DesktopApp } from "./support/app";
import { closeNoteApp, makeNoteVault, noticeShown, openNote, SESSION, type NoteVault } from "./support/noteVault";
import type { PageUi } from "./support/ui";

let vault: NoteVault;
let app: DesktopApp | null = null;
let ui: PageUi;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

const BOOKMARKS = ".corvane/bookmarks.json";

async function pickFromMenu(label: string): Promise<void> {
  await ui.click(await ui.byRole("button", "More options", { within: await ui.find(".cr-md-view .cr-md-header") }));
  await ui.click(await ui.byRole("menuitem", label));
}

const menuLabels = async (): Promise<string[]> => {
  await ui.click(await ui.byRole("button", "More options", { within: await ui.find(".cr-md-view .cr-md-header") }));
  await ui.byRole("menuitem", "Delete file");
  const labels = await app!.execute<string[]>(`return [...document.querySelectorAll('[role="menu"] [role^="menuitem"]')].map((item) => item.textContent.trim());`);
  await ui.press("Escape");
  return labels;
};

const storedPaths = (): string[] => {
  const text = vault.read(BOOKMARKS);
  return text === null ? [] : (JSON.parse(text) as { items: { path?: string }[] }).items.map((item) => item.path ?? "");
};

describe("the note menu's bookmark and file-recovery entries", () => {
  it("bookmarks the note on disk once, shows its file recovery in the right sidebar, and offers neither with their modules off", async () => {
    vault = makeNoteVault({ "Projects/Plan.md": "# Plan\n", "Other.md": "other\n" });
    ({ app, ui } = await openNote(vault, "Projects/Plan.md"));

    await pickFromMenu("Add bookmark");
    await ui.waitUntil(noticeShown("Bookmarked."), { message: "no notice of the bookmark" });
    await ui.waitUntil(async () => storedPaths().join() === "Projects/Plan.md", { message: `the bookmark on disk: ${vault.read(BOOKMARKS)}` });
    await pickFromMenu("Add bookmark");
    await ui.waitUntil(noticeShown("This file is already bookmarked."), { message: "no notice of the existing bookmark" });
    expect(storedPaths()).toEqual(["Projects/Plan.md"]);

    await pickFromMenu("Show file recovery");
    const right = await ui.find(".sh-sidebar--right");
    await ui.byRole("tab", "File recovery: Plan", { within: right });
    await ui.waitUntil(`return document.querySelector('.sh-sidebar--right [data-testid="file-recovery-panel"] .crp-toolbar__title')?.textContent === "Plan";`, {
      message: "the panel does not show Plan's versions",
    });
    expect(await app!.execute<string | null>(`return ${SESSION}.workspace.activeFile();`)).toBe("Projects/Plan.md");

    expect(await menuLabels()).toEqual(expect.arrayContaining(["Add bookmark", "Show file recovery"]));
    await app!.execute(`${SESSION}.settings.update({ modules: { bookmarks: false, "file-recovery": false } });`);
    const labels = await menuLabels();
    expect(labels).toContain("Copy path");
    expect(labels).not.toContain("Add bookmark");
    expect(labels).not.toContain("Show file recovery");
  });
});
