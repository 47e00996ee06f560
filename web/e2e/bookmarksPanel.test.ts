import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useTestPage, type TestBrowser } from "./support/browser";

let browser: TestBrowser;
let page: Page;

useTestPage("panels", (opened) => {
  browser = opened;
  page = opened.page;
});

const BOOKMARKS = ".corvane/bookmarks.json";

declare global {
  interface Window {
    /** The data of the drag under way in a test. */
    dragData: DataTransfer;
  }
}
const file = (id: string, path: string) => ({ id, type: "file", ctime: 1, path });

async function mount(items: unknown[], files: Record<string, string> = {}): Promise<void> {
  await page.evaluate(
    ({ vaultFiles, text }) => window.mountPanel("bookmarks", { ...vaultFiles, ".corvane/bookmarks.json": text }),
    { vaultFiles: files, text: JSON.stringify({ version: 1, items }) },
  );
  await page.locator('[data-testid="bookmarks"]').waitFor();
}

const row = (name: string) => page.locator(".crp-bookmark__row", { has: page.locator(".crp-bookmark__name", { hasText: new RegExp(`^${name}$`) }) });
/** A stored bookmark as the tests read it. */
interface StoredItem {
  id: string;
  type: string;
  title?: string;
  items?: StoredItem[];
}

const stored = () => page.evaluate(async (path) => JSON.parse(await window.readText(path)).items as StoredItem[], BOOKMARKS);
const ids = (items: StoredItem[]): unknown[] => items.map((item) => (item.items ? [item.id, ids(item.items)] : item.id));
const notices = () => page.evaluate(() => window.notices.map((notice) => notice.message));

/** Drags one row onto another at a share of the target's height: 0.1 is its top, 0.5 its middle, 0.9 its bottom. */
async function drag(from: string, to: string, share: number): Promise<void> {
  const target = row(to);
  const box = (await target.boundingBox())!;
  await row(from).dragTo(target, { targetPosition: { x: box.width / 2, y: box.height * share } });
}

describe("bookmarks panel in the browser", () => {
  const files = { "a.md": "# A\n\n## Plan", "b.md": "", "c.md": "", "d.md": "" };
  const tree = [
    { id: "g", type: "group", title: "G", ctime: 1, items: [file("a", "a.md"), { id: "h", type: "group", title: "H", ctime: 1, items: [file("b", "b.md")] }] },
    file("c", "c.md"),
    file("d", "d.md"),
  ];

  it("moves rows by dragging: into a group, before and after rows, and refuses a group into itself", async () => {
    await mount(tree, files);
    await drag("d", "G", 0.5);
    await expect.poll(async () => ids(await stored())).toEqual([["g", ["a", ["h", ["b"]], "d"]], "c"]);
    await drag("c", "a", 0.1);
    await expect.poll(async () => ids(await stored())).toEqual([["g", ["c", "a", ["h", ["b"]], "d"]]]);
    await drag("a", "d", 0.9);
    await expect.poll(async () => ids(await stored())).toEqual([["g", ["c", ["h", ["b"]], "d", "a"]]]);
    // A dragged row inside its own group goes to the end without leaving a gap.
    await drag("c", "G", 0.5);
    await expect.poll(async () => ids(await stored())).toEqual([["g", [["h", ["b"]], "d", "a", "c"]]]);
    const before = await page.evaluate((path) => window.readText(path), BOOKMARKS);
    await drag("G", "H", 0.5);
    await drag("G", "b", 0.1);
    expect(await page.evaluate((path) => window.readText(path), BOOKMARKS)).toBe(before);
    expect(await page.locator(".crp-bookmark__row[data-drop]").count()).toBe(0);
    expect(browser.errors).toEqual([]);
  });

  it("marks accepted drop targets while dragging and none that are refused", async () => {
    await mount(tree, files);
    // Drag events dispatched one by one, so the marker can be read between them.
    const over = (name: string, share: number) =>
      page.evaluate(
        ({ name, share }) => {
          const rows = [...document.querySelectorAll<HTMLElement>(".crp-bookmark__row")];
          const target = rows.find((element) => element.querySelector(".crp-bookmark__name")?.textContent === name)!;
          const box = target.getBoundingClientRect();
          const event = new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: window.dragData, clientX: box.left + 20, clientY: box.top + box.height * share });
          target.dispatchEvent(event);
          return event.defaultPrevented;
        },
        { name, share },
      );
    const start = (name: string) =>
      page.evaluate((name) => {
        const rows = [...document.querySelectorAll<HTMLElement>(".crp-bookmark__row")];
        window.dragData = new DataTransfer();
        rows.find((element) => element.querySelector(".crp-bookmark__name")?.textContent === name)!.dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: window.dragData }));
      }, name);
    const marks = () => page.locator(".crp-bookmark__row[data-drop]").evaluateAll((rows) => rows.map((row) => `${row.querySelector(".crp-bookmark__name")?.textContent}:${row.getAttribute("data-drop")}`));
    await start("c");
    expect(await over("G", 0.5)).toBe(true);
    await expect.poll(marks).toEqual(["G:into"]);
    expect(await over("H", 0.1)).toBe(true);
    await expect.poll(marks).toEqual(["H:before"]);
    expect(await over("d", 0.9)).toBe(true);
    await expect.poll(marks).toEqual(["d:after"]);
    expect(await over("c", 0.5)).toBe(false);
    await expect.poll(marks).toEqual([]);
    await start("G");
    expect(await over("H", 0.5)).toBe(false);
    expect(await over("b", 0.9)).toBe(false);
    await expect.poll(marks).toEqual([]);
    expect(await over("d", 0.1)).toBe(true);
    await expect.poll(marks).toEqual(["d:before"]);
  });

  it("renames with F2, removes with Delete, brings a removal back with Undo and moves with Alt+arrows", async () => {
    await mount(tree, files);
    await page.locator(".crp-bookmark__tree").focus();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("F2");
    const input = page.locator(".crp-bookmark__rename");
    await expect.poll(() => input.evaluate((element: HTMLInputElement) => element === document.activeElement && element.selectionEnd === 1)).toBe(true);
    await page.keyboard.type("First");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await stored())[0].items![0]).toMatchObject({ id: "a", title: "First" });
    await page.keyboard.press("Delete");
    await expect.poll(notices).toContain("Removed bookmark “First”");
    await expect.poll(async () => ids(await stored())).toEqual([["g", [["h", ["b"]]]], "c", "d"]);
    await page.evaluate(() => window.runNoticeAction(window.notices.length - 1));
    await expect.poll(async () => (await stored())[0].items!.map((item) => item.title ?? item.id)).toEqual(["First", "H"]);
    await page.keyboard.press("End");
    await page.keyboard.press("Alt+ArrowUp");
    await expect.poll(async () => ids(await stored()).slice(1)).toEqual(["d", "c"]);
    await page.keyboard.press("Home");
    await page.keyboard.press("Delete");
    await expect(page.getByRole("alertdialog", { name: "Remove group" }).textContent()).resolves.toContain(
      "Remove the group “G” and the 3 bookmarks in it? Your notes are not affected.",
    );
    await page.keyboard.press("Escape");
    expect(ids(await stored())[0]).toEqual(["g", expect.any(Array)]);
    await page.keyboard.press("Delete");
    await page.getByRole("button", { name: "Remove group" }).click();
    await expect.poll(async () => ids(await stored())).toEqual(["d", "c"]);
  });

  it("marks missing targets, warns instead of opening them, and never opens outside or reserved paths", async () => {
    const hostile = [file("x", "../x.md"), file("p", "/etc/passwd"), file("r", ".corvane/config.json"), file("gone", "gone.md"), file("a", "a.md")];
    await mount(hostile, files);
    await expect.poll(() => page.locator(".crp-bookmark__missing").count()).toBe(4);
    for (const name of ["x", "passwd", "config", "gone"]) await row(name).click();
    await expect.poll(async () => (await notices()).length).toBe(4);
    expect(await page.evaluate(() => window.openedFiles.length)).toBe(0);
    expect(await notices()).toEqual([
      "“x” no longer exists in this vault.",
      "“passwd” no longer exists in this vault.",
      "“config” no longer exists in this vault.",
      "“gone” no longer exists in this vault.",
    ]);
    await row("a").click({ modifiers: ["Control"] });
    expect(await page.evaluate(() => window.openedFiles)).toEqual([{ path: "a.md", options: { newTab: true } }]);
  });

  it("adds the active note, its heading, its folder and a group from the + menu", async () => {
    await mount([], { "Notes/a.md": "# A\n\n## Plan\n", "b.md": "" });
    await expect.poll(() => page.locator(".crp-message__title").textContent()).toBe("No bookmarks yet");
    await page.evaluate(() => window.session.workspace.openFile("Notes/a.md"));
    const menu = async (label: string) => {
      await page.getByRole("button", { name: "Add bookmark" }).click();
      await page.getByRole("menuitem", { name: label }).click();
    };
    await menu("Bookmark “a”");
    await menu("Bookmark folder “Notes”");
    await page.getByRole("button", { name: "Add bookmark" }).click();
    await page.getByRole("menuitem", { name: "Bookmark a heading" }).hover();
    await page.getByRole("menuitem", { name: "\u2003Plan" }).click();
    await expect.poll(async () => (await stored()).map((item) => item.type)).toEqual(["file", "folder", "heading"]);
    await page.getByRole("button", { name: "Add bookmark" }).click();
    expect(await page.getByRole("menuitem", { name: "Bookmark “a”" }).isDisabled()).toBe(true);
    expect(await page.getByRole("menuitem", { name: "Bookmark current search" }).isDisabled()).toBe(true);
    await page.getByRole("menuitem", { name: "New group" }).click();
    await expect.poll(() => page.locator(".crp-bookmark__rename").inputValue()).toBe("New group");
    await page.keyboard.type("Reading");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await stored()).at(-1)).toMatchObject({ type: "group", title: "Reading", items: [] });
  });
});
