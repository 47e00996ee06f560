// The title field of a note tab renames the file: forbidden characters are
// refused with a notice, and a rename that changes links asks first, then
// rewrites both links on disk.
import type { DesktopApp } from "./support/app";
import { closeNoteApp, makeNoteVault, noticeShown, openNote, SESSION, waitForValue, type NoteVault } from "./support/noteVault";
import type { PageUi } from "./support/ui";

let vault: NoteVault;
let app: DesktopApp | null = null;
let ui: PageUi;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

const TITLE = "input.cr-title-input";

async function retitle(text: string): Promise<void> {
  await ui.click(TITLE);
  await ui.press("Ctrl+A");
  await ui.type(text);
  await ui.press("Enter");
}

describe("the title field", () => {
  it("refuses a name with a forbidden character and renames nothing", async () => {
    vault = makeNoteVault({ "A.md": "text" });
    ({ app, ui } = await openNote(vault, "A.md"));
    await retitle("a#b");
    await ui.waitUntil(noticeShown('A note name cannot contain \\ / : * ? " < > | # ^ [ ]'));
    expect(await app.execute<string>(`return document.querySelector(${JSON.stringify(TITLE)}).value;`)).toBe("A");
    expect(vault.read("A.md")).toBe("text");
    expect(vault.read("a#b.md")).toBeNull();
  });

  it("asks before updating two links in one note, then renames and rewrites both on disk", async () => {
    vault = makeNoteVault({ "A.md": "# A\n", "Links.md": "First [[A]]\nSecond [[A|the note]]\n" });
    ({ app, ui } = await openNote(vault, "A.md"));
    await retitle("B");
    const dialog = await ui.byRole("alertdialog", "Confirm rename");
    expect(await ui.text(dialog)).toContain("Renaming to B will update 2 links in 1 note.");
    expect(await ui.text(dialog)).toContain("Links.md");
    const confirm = await ui.byRole("button", "Rename and update links");
    expect((await ui.focused())?.name).toBe("Rename and update links");
    await ui.click(confirm);
    await waitForValue(() => vault.read("B.md"), "# A\n");
    expect(vault.read("A.md")).toBeNull();
    await waitForValue(() => vault.read("Links.md"), "First [[B]]\nSecond [[B|the note]]\n");
    await ui.waitUntil(`return ${SESSION}.workspace.activeFile() === "B.md" && document.querySelector(".cr-md-crumb-title").textContent === "B";`);
  });
});
