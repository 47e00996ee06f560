import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useTestPage, type TestBrowser } from "./support/browser";

let browser: TestBrowser;
let page: Page;

useTestPage("panels", (opened) => {
  browser = opened;
  page = opened.page;
}, { permissions: ["clipboard-read", "clipboard-write"] });

async function mount(files: Record<string, string>): Promise<void> {
  await page.evaluate((vaultFiles) => window.mountPanel("file-explorer", vaultFiles), files);
  await page.locator(".ex__scroller").waitFor();
}

const tree = () => page.locator(".ex__scroller");
const row = (path: string) => page.locator(`.ex__row[data-path="${path}"]`);
const focusedPath = () => page.locator(".ex__row.is-focused").getAttribute("data-path");
const notices = () => page.evaluate(() => window.notices.map((notice) => notice.message));

describe("file explorer in the browser", () => {
  it("draws only the rows in view plus eight on each side of 10,000 expanded rows", async () => {
    await page.evaluate(() => window.mountPanel("file-explorer", window.generatedFiles(10_000, 100)));
    await page.evaluate(() => window.expandAll(Array.from({ length: 100 }, (_, i) => `Folder ${String(i).padStart(4, "0")}`)));
    const metrics = async () =>
      tree().evaluate((element) => {
        const rowHeight = (element.querySelector(".ex__row") as HTMLElement).offsetHeight;
        const first = Math.floor(element.scrollTop / rowHeight);
        const last = Math.ceil((element.scrollTop + element.clientHeight) / rowHeight) - 1;
        return { drawn: element.querySelectorAll(".ex__row").length, visible: last - first + 1, rows: Math.round((element.firstElementChild as HTMLElement).offsetHeight / rowHeight) };
      });
    const top = await metrics();
    expect(top.rows).toBe(10_100);
    expect(top.drawn).toBe(top.visible + 8);
    await tree().evaluate((element) => (element.scrollTop = element.scrollHeight / 2));
    await page.waitForFunction(() => document.querySelector('.ex__row[data-path^="Folder 0049"], .ex__row[data-path^="Folder 0050"]') !== null);
    const middle = await metrics();
    expect(middle.drawn).toBe(middle.visible + 16);
  });

  it("moves with PageDown, enters and leaves folders with the arrows, and makes a note in the focused folder with Ctrl+N", async () => {
    const files: Record<string, string> = { "Top.md": "" };
    for (let index = 0; index < 12; index += 1) files[`A/n${String(index).padStart(2, "0")}.md`] = "";
    files["B/inner.md"] = "";
    await mount(files);
    await tree().focus();
    expect(await focusedPath()).toBe("A");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => row("A").getAttribute("aria-expanded")).toBe("true");
    await page.keyboard.press("ArrowRight");
    expect(await focusedPath()).toBe("A/n00.md");
    await page.keyboard.press("PageDown");
    expect(await focusedPath()).toBe("A/n10.md");
    await page.keyboard.press("ArrowLeft");
    expect(await focusedPath()).toBe("A");
    await page.keyboard.press("End");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    expect(await focusedPath()).toBe("A/n11.md");
    await page.keyboard.press("Control+n");
    await expect.poll(() => page.evaluate(() => window.exists("A/Untitled.md"))).toBe(true);
    await expect.poll(() => page.evaluate(() => window.explorerState().renaming)).toBe("A/Untitled.md");
    const input = page.locator(".ex__rename-input");
    await expect.poll(() => input.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.keyboard.type("n01");
    expect(await page.locator(".ex__rename-message").textContent()).toBe("A file or folder with this name already exists.");
    await page.keyboard.press("Enter");
    expect(await input.count()).toBe(1);
    await page.keyboard.press("Control+a");
    await page.keyboard.type("Fresh <img onerror=x>");
    expect(await page.locator(".ex__rename-message").textContent()).toMatch(/^Names cannot contain/);
    await page.keyboard.press("Control+a");
    await page.keyboard.type("Fresh");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => window.exists("A/Fresh.md"))).toBe(true);
    expect(await row("A/Fresh.md").getAttribute("aria-label")).toBe("Fresh");
  });

  it("opens the row menu with Shift+F10 under the row, and copies the path", async () => {
    await mount({ "Notes/One.md": "", "Notes/Two.md": "" });
    await tree().focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Shift+F10");
    const menu = page.getByRole("menu");
    await menu.waitFor();
    const box = (await row("Notes/One.md").boundingBox())!;
    const menuBox = (await menu.boundingBox())!;
    expect(Math.abs(menuBox.x - (box.x + 24))).toBeLessThan(3);
    expect(Math.abs(menuBox.y - (box.y + box.height))).toBeLessThan(6);
    const labels = await menu.getByRole("menuitem").allTextContents();
    expect(labels.some((label) => label.startsWith("Open in new tab"))).toBe(true);
    await menu.getByRole("menuitem", { name: /Copy path/ }).click();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe("Notes/One.md");
    expect(await notices()).toContain("Path copied.");
  });

  it("answers the mouse on a row's label or the empty area: click opens, middle click opens a new tab, right click gives the row's or the area's menu", async () => {
    await mount({ "Notes/One.md": "", "Two.md": "" });
    await row("Notes").locator(".ex__label").click();
    expect(await row("Notes").getAttribute("aria-expanded")).toBe("true");
    await row("Two.md").locator(".ex__label").click();
    await row("Notes/One.md").click({ button: "middle" });
    expect(await page.evaluate(() => window.openedFiles)).toEqual([
      { path: "Two.md" },
      { path: "Notes/One.md", options: { newTab: true } },
    ]);
    expect(await focusedPath()).toBe("Two.md");

    const menuLabels = () => page.getByRole("menu").getByRole("menuitem").allTextContents();
    await row("Notes/One.md").locator(".ex__label").click({ button: "right" });
    expect((await menuLabels()).some((label) => label.startsWith("Open in new tab"))).toBe(true);
    expect(await focusedPath()).toBe("Notes/One.md");
    await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "detached" });
    const treeBox = (await tree().boundingBox())!;
    await page.mouse.click(treeBox.x + 40, treeBox.y + treeBox.height - 10, { button: "right" });
    expect((await menuLabels()).map((label) => label.trim())).toEqual(["New note", "New folder", "New canvas"]);
    await page.keyboard.press("Escape");
  });

  it("moves a note dragged onto a folder and rewrites its links; a held drag opens a closed folder", async () => {
    await mount({ "Inbox/Idea.md": "idea", "Archive/Old/keep.md": "", "Links.md": "see [[Inbox/Idea]]" });
    await page.evaluate(() => window.expandAll(["Inbox"]));
    await row("Inbox/Idea.md").waitFor();
    const source = (await row("Inbox/Idea.md").boundingBox())!;
    const archive = (await row("Archive").boundingBox())!;
    await page.mouse.move(source.x + 40, source.y + source.height / 2);
    await page.mouse.down();
    await page.mouse.move(archive.x + 40, archive.y + archive.height / 2, { steps: 5 });
    await page.waitForTimeout(300);
    expect(await row("Archive").getAttribute("aria-expanded")).toBe("false");
    await page.mouse.move(archive.x + 42, archive.y + archive.height / 2);
    await expect.poll(() => row("Archive").getAttribute("aria-expanded"), { timeout: 2000 }).toBe("true");
    await page.mouse.up();
    const dialog = page.getByRole("dialog");
    expect(await dialog.getByText("Renaming will update 1 link in 1 note:", { exact: false }).count()).toBe(1);
    await dialog.getByRole("button", { name: "Rename and update links" }).click();
    await expect.poll(() => page.evaluate(() => window.exists("Archive/Idea.md"))).toBe(true);
    expect(await notices()).toEqual(["Moved and updated links in 1 note."]);
    expect(await page.evaluate(() => window.readText("Links.md"))).toBe("see [[Archive/Idea]]");
  });

  it("imports files dropped from the desktop under safe names, into a row's folder or the root", async () => {
    await mount({ "Pics/keep.md": "", "root.md": "" });
    const dropFiles = (selector: string, names: string[]) =>
      page.evaluate(
        ([target, fileNames]) => {
          const element = document.querySelector(target)!;
          const transfer = new DataTransfer();
          for (const name of fileNames) transfer.items.add(new File([new Uint8Array([1, 2, 3])], name, { type: "image/png" }));
          for (const type of ["dragenter", "dragover", "drop"]) {
            element.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
          }
        },
        [selector, names] as const,
      );
    await dropFiles('.ex__row[data-path="Pics"]', ["a\\b.png", ".x.png"]);
    await expect.poll(() => page.evaluate(() => [window.exists("Pics/a b.png"), window.exists("Pics/x.png")])).toEqual([true, true]);
    await dropFiles('.ex__row[data-path="root.md"]', ["photo.png", "photo.png"]);
    await expect.poll(() => page.evaluate(() => [window.exists("photo.png"), window.exists("photo 1.png")])).toEqual([true, true]);
    expect(await notices()).toEqual(["Imported 2 files.", "Imported 2 files."]);
  });

  it("deletes with the Delete key and restores with Undo", async () => {
    await mount({ "Gone.md": "text", "Stay.md": "" });
    await tree().focus();
    expect(await focusedPath()).toBe("Gone.md");
    await page.keyboard.press("Delete");
    await expect.poll(() => page.evaluate(() => window.exists("Gone.md"))).toBe(false);
    expect(await row("Gone.md").count()).toBe(0);
    await page.getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => page.evaluate(() => window.exists("Gone.md"))).toBe(true);
    await row("Gone.md").waitFor();
    expect(await page.evaluate(() => window.readText("Gone.md"))).toBe("text");
    expect(browser.errors).toEqual([]);
  });

  it("filters with the filter box and closes it with Escape", async () => {
    await mount({ "Work/Meeting notes.md": "", "Home/Garden.md": "" });
    await page.getByRole("button", { name: "Filter files" }).click();
    await page.keyboard.type("mtg");
    await expect.poll(() => page.locator(".ex__row").evaluateAll((rows) => rows.map((element) => element.getAttribute("data-path")))).toEqual([
      "Work",
      "Work/Meeting notes.md",
    ]);
    expect((await page.locator(".ex__row mark").allTextContents()).join("").toLowerCase()).toBe("mtg");
    await page.keyboard.type("zzz");
    expect(await page.locator(".ex__empty").textContent()).toBe("No files match your filter.");
    await page.keyboard.press("Escape");
    expect(await page.evaluate(() => window.explorerState().filter)).toBe("");
    expect(await page.locator(".ex__row").count()).toBe(2);

    // The toolbar acts on the state of the moment, not the one it was drawn with.
    const filterButton = page.getByRole("button", { name: "Filter files" });
    await filterButton.click();
    await expect.poll(() => page.locator(".ex__filter").count()).toBe(1);
    await filterButton.click();
    await expect.poll(() => page.locator(".ex__filter").count()).toBe(0);
    await tree().focus();
    await page.keyboard.press("ArrowDown");
    expect(await focusedPath()).toBe("Work");
    await page.getByRole("button", { name: "New note" }).click();
    await expect.poll(() => page.evaluate(() => window.exists("Work/Untitled.md"))).toBe(true);
  });
});
