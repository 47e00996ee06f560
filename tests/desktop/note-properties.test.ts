// The properties panel above a note edits its frontmatter through the editor:
// a new property gets its type, a type change converts the value, a renamed
// key keeps value and comment, invalid YAML disables the panel, and each
// change is one undo step.
import type { DesktopApp } from "./support/app";
import { closeNoteApp, editorText, makeNoteVault, openNote, waitForValue, type NoteVault } from "./support/noteVault";
import type { PageUi } from "./support/ui";

let vault: NoteVault;
let app: DesktopApp | null = null;
let ui: PageUi;

afterEach(async () => {
  await closeNoteApp(app);
  app = null;
  vault?.remove();
});

const rowOf = (key: string) => `[...document.querySelectorAll(".cr-prop-row")].find((row) => row.querySelector(".cr-prop-key").value === ${JSON.stringify(key)})`;

async function renameKey(from: string, to: string): Promise<void> {
  const index = await app!.execute<number>(`return [...document.querySelectorAll(".cr-prop-row")].indexOf(${rowOf(from)});`);
  await ui.click(`.cr-props-list > .cr-prop-row:nth-child(${index + 1}) .cr-prop-key`);
  await ui.press("Ctrl+A");
  await ui.type(to);
  await ui.press("Enter");
}

describe("the properties panel", () => {
  it("adds a date property to a note without frontmatter", async () => {
    vault = makeNoteVault({ "Plain.md": "Body\n" });
    ({ app, ui } = await openNote(vault, "Plain.md"));
    await ui.click(await ui.byRole("button", "Add property"));
    await ui.find('input[aria-label="New property name"]');
    await ui.type("due");
    await ui.press("Enter");
    await waitForValue(() => vault.read("Plain.md")?.startsWith("---\ndue:") ?? false, true);
    expect(vault.read("Plain.md")).toMatch(/^---\ndue: *(""|'')?\n---\nBody\n$/);
    await ui.byRole("button", "Type: Date");
    expect(await app.execute<string>(`return ${rowOf("due")}.querySelector(".cr-prop-value input").type;`)).toBe("date");
  });

  it("converts a text to a list, renames keys keeping value and comment, and undoes each change in one step", async () => {
    vault = makeNoteVault({ "P.md": "---\nkind: a, b\ntitle: Hello # kept\n---\nBody\n" });
    ({ app, ui } = await openNote(vault, "P.md"));
    await ui.click(await ui.byRole("button", "Type: Text"));
    await ui.click(await ui.byRole("menuitemradio", "List"));
    await waitForValue(() => /kind:\n\s*- a\n\s*- b\n/.test(vault.read("P.md") ?? ""), true);
    const asList = vault.read("P.md")!;

    await renameKey("title", "my title");
    await waitForValue(() => vault.read("P.md"), asList.replace("title: Hello # kept", "my title: Hello # kept"));
    await renameKey("my title", "yes");
    await waitForValue(() => vault.read("P.md"), asList.replace("title: Hello # kept", '"yes": Hello # kept'));

    await ui.click(".cr-md-cm .cm-content");
    await ui.press("Ctrl+Z");
    await waitForValue(() => editorText(app!), asList.replace("title: Hello # kept", "my title: Hello # kept"));
    await ui.press("Ctrl+Z");
    await waitForValue(() => editorText(app!), asList);
    await ui.press("Ctrl+Z");
    await waitForValue(() => editorText(app!), "---\nkind: a, b\ntitle: Hello # kept\n---\nBody\n");
    await waitForValue(() => vault.read("P.md"), "---\nkind: a, b\ntitle: Hello # kept\n---\nBody\n");
  });

  it("shows the banner for invalid YAML with every control disabled, and leaves the text alone", async () => {
    const text = "---\nkey: [unclosed\n---\nBody\n";
    vault = makeNoteVault({ "Bad.md": text });
    ({ app, ui } = await openNote(vault, "Bad.md"));
    const banner = await ui.find(".cr-props .cr-banner-warning");
    expect(await ui.text(banner)).toMatch(/^The properties block is not valid YAML \(.+\)\. It was left untouched\. Fix it in the source to edit properties here\./s);
    expect(await app.execute<number>(`return document.querySelectorAll(".cr-props input:not(:disabled), .cr-props .cr-prop-row button:not(:disabled), .cr-props-add:not(:disabled)").length;`)).toBe(0);
    await ui.click(await ui.byRole("button", "Edit as source"));
    await ui.byRole("button", "Show properties panel");
    expect(await app.execute<boolean>(`return document.querySelector(".cr-props") === null;`)).toBe(true);
    expect(vault.read("Bad.md")).toBe(text);
  });
});
