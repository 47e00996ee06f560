// The formatting toolbar of a note in the phone-sized layout: shown under the
// note only while its editor has the focus (not in reading, not in the desktop
// layout), its buttons act on the text without taking the focus, its menus
// insert headings and blocks, and actions never land in the frontmatter.
import { type Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useAppBrowser } from "./support/browser";
import { appUrl } from "./support/urls";

const PHONE = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const NOTE = "---\ntags: [trip]\n---\nword";
/** A 1 x 1 PNG. */
const PIXEL_PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const EDITOR_VIEW = "document.querySelector('.cr-md-view .cr-md-cm .cm-content').cmTile.root.view";

const chrome = useAppBrowser();

/** The demo vault on a phone with a new note "Toolbar" open in source mode. */
async function openToolbarNote(): Promise<Page> {
  const context = await chrome.newContext(PHONE);
  const page = await context.newPage();
  await page.goto(appUrl());
  await page.getByText("Try the demo vault").click();
  await page.getByTestId("mobile-shell").waitFor();
  await page.evaluate(
    async ([session, text]) => {
      const { vault, workspace } = new Function(`return ${session};`)();
      const note = await vault.createNote({ name: "Toolbar", content: text });
      workspace.openFile(note.path, { mode: "source" });
    },
    [SESSION, NOTE],
  );
  await page.locator(".cr-md-view .cr-md-cm .cm-content").waitFor();
  await page.waitForFunction(`${EDITOR_VIEW}.state.doc.toString() === ${JSON.stringify(NOTE)}`);
  return page;
}

const toolbar = (page: Page) => page.getByRole("toolbar", { name: "Formatting" });
const text = (page: Page) => page.evaluate<string>(`${EDITOR_VIEW}.state.doc.toString()`);
const editorFocused = (page: Page) => page.evaluate<boolean>("document.activeElement?.closest('.cm-content') != null");

async function select(page: Page, anchor: number, head = anchor): Promise<void> {
  await page.evaluate(`(() => { const view = ${EDITOR_VIEW}; view.focus(); view.dispatch({ selection: { anchor: ${anchor}, head: ${head} } }); })()`);
}

describe("the mobile formatting toolbar", () => {
  it("shows while the editor has the focus, with its buttons in order, and hides in reading and in the desktop layout", async () => {
    const page = await openToolbarNote();
    await page.evaluate("document.activeElement?.blur()");
    expect(await toolbar(page).count()).toBe(0);
    await page.locator(".cr-md-cm .cm-content").tap();
    await toolbar(page).waitFor();
    expect(await toolbar(page).locator("button").evaluateAll((buttons) => buttons.map((button) => button.getAttribute("aria-label")))).toEqual([
      "Insert command",
      "Insert block",
      "Bold",
      "Italic",
      "Heading",
      "Bulleted list",
      "Task list",
      "Link to a note",
      "Insert link",
      "Undo",
      "Redo",
      "Outdent",
      "Indent",
      "Attach image or file",
    ]);
    // It sits under the note, inside the visible window, and scrolls sideways rather than wrap.
    const box = (await toolbar(page).boundingBox())!;
    expect(box.y + box.height).toBeLessThanOrEqual(844);
    expect(box.width).toBeLessThanOrEqual(390);

    await page.evaluate(`${SESSION}.workspace.setLeafState(${SESSION}.workspace.activeLeafId(), { mode: "reading" })`);
    await toolbar(page).waitFor({ state: "detached" });
    await page.evaluate(`${SESSION}.workspace.setLeafState(${SESSION}.workspace.activeLeafId(), { mode: "source" })`);
    await select(page, NOTE.length);
    await toolbar(page).waitFor();
    await page.setViewportSize({ width: 1000, height: 844 });
    await page.locator(".sh-desktop").waitFor();
    await select(page, NOTE.length);
    expect(await toolbar(page).count()).toBe(0);
  });

  it("formats without taking the focus, inserts from its menus, the command and note lists and the file picker, and keeps out of the frontmatter", async () => {
    const page = await openToolbarNote();
    const body = NOTE.indexOf("word");
    // The cursor inside the frontmatter: bold goes to the line after it.
    await select(page, 5);
    await toolbar(page).getByRole("button", { name: "Bold" }).tap();
    expect(await text(page)).toBe("---\ntags: [trip]\n---\n****word");
    expect(await editorFocused(page)).toBe(true);
    await toolbar(page).getByRole("button", { name: "Undo" }).tap();
    expect(await text(page)).toBe(NOTE);

    await select(page, body, body + 4);
    await toolbar(page).getByRole("button", { name: "Italic" }).tap();
    expect(await text(page)).toBe("---\ntags: [trip]\n---\n*word*");
    await toolbar(page).getByRole("button", { name: "Heading" }).tap();
    await page.getByRole("menuitem", { name: "Heading 2" }).tap();
    expect(await text(page)).toBe("---\ntags: [trip]\n---\n## *word*");
    await page.waitForFunction("document.activeElement?.closest('.cm-content') != null");
    await toolbar(page).getByRole("button", { name: "Task list" }).tap();
    expect(await text(page)).toBe("---\ntags: [trip]\n---\n- [ ] ## *word*");
    expect(await editorFocused(page)).toBe(true);

    await select(page, (await text(page)).length);
    await toolbar(page).getByRole("button", { name: "Insert block" }).tap();
    await page.getByRole("menuitem", { name: "Table" }).tap();
    expect(await text(page)).toBe("---\ntags: [trip]\n---\n- [ ] ## *word*\n| Column 1 | Column 2 |\n| --- | --- |\n|  |  |");
    await page.waitForFunction("document.activeElement?.closest('.cm-content') != null");

    // "Insert command" types " /" after a word and opens the block list.
    await page.evaluate(`(() => { const view = ${EDITOR_VIEW}; view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "Plan" }, selection: { anchor: 4 } }); })()`);
    await toolbar(page).getByRole("button", { name: "Insert command" }).tap();
    expect(await text(page)).toBe("Plan /");
    await page.locator(".cr-complete").waitFor();
    expect(await page.locator(".cr-complete").innerText()).toContain("Callout");
    expect(await editorFocused(page)).toBe(true);
    await page.keyboard.press("Escape");

    // "Link to a note" opens the note list inside a new wikilink.
    await page.evaluate(`(() => { const view = ${EDITOR_VIEW}; view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "See " }, selection: { anchor: 4 } }); })()`);
    await toolbar(page).getByRole("button", { name: "Link to a note" }).tap();
    expect(await text(page)).toBe("See [[]]");
    await page.locator(".cr-complete").waitFor();
    await page.keyboard.press("Escape");

    // "Attach image or file" picks files and links the stored attachment at the cursor.
    await select(page, (await text(page)).length);
    const chooser = page.waitForEvent("filechooser");
    await toolbar(page).getByRole("button", { name: "Attach image or file" }).tap();
    await (await chooser).setFiles({ name: "pixel.png", mimeType: "image/png", buffer: Buffer.from(PIXEL_PNG, "base64") });
    await page.waitForFunction(`/!\\[\\[[^\\]]*pixel[^\\]]*\\.png\\]\\]/.test(${EDITOR_VIEW}.state.doc.toString())`);
  });
});
