import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useTestPage, type TestBrowser } from "./support/browser";

let browser: TestBrowser;
let page: Page;

useTestPage("panels", (opened) => {
  browser = opened;
  page = opened.page;
});

const notices = () => page.evaluate(() => window.notices.map((notice) => `${notice.kind}: ${notice.message}`));
const names = () => page.locator(".crp-trash__row-name").allTextContents();
const title = () => page.locator(".crp-toolbar__title").textContent();

/** Moves `path` to the trash through the engine, a few milliseconds after the previous one. */
const trash = (path: string) =>
  page.evaluate(async (target) => {
    await new Promise((done) => setTimeout(done, 5));
    await window.vault.trash(target);
  }, path);

describe("trash panel in the browser", () => {
  it("lists deletions as they happen, restores under a new name when the old one is taken, deletes a folder and empties the trash", async () => {
    await page.evaluate(() => window.mountPanel("trash", { "Plan.md": "plan", "Keep.md": "keep", "Old/a.md": "a", "Old/b.md": "b" }));
    await page.getByText("Trash is empty").waitFor();
    expect(await page.getByRole("button", { name: "Empty", exact: true }).isDisabled()).toBe(true);

    await trash("Old");
    await trash("Plan.md");
    await expect.poll(names).toEqual(["Plan.md", "Old"]);
    expect(await title()).toBe("Trash · 2 items");
    expect(await page.locator(".crp-trash__row-detail").allTextContents()).toEqual(["just now · 4 B", "just now · folder"]);

    await page.evaluate(() => window.vault.saveNote("Plan.md", "new plan", { expectedMtimeMs: null }));
    await page.getByRole("button", { name: "Restore Plan.md" }).click();
    await expect.poll(notices).toEqual(["success: Restored as “Plan 1.md” (the original name was taken)"]);
    expect(await page.evaluate(() => window.readText("Plan 1.md"))).toBe("plan");
    expect(await page.evaluate(() => window.readText("Plan.md"))).toBe("new plan");
    await expect.poll(names).toEqual(["Old"]);

    await page.getByRole("button", { name: "Delete Old permanently" }).click();
    const confirm = page.getByRole("alertdialog", { name: "Delete permanently" });
    expect(await confirm.locator(".crp-confirm__message").textContent()).toBe("Permanently delete “Old” and everything in it? This cannot be undone.");
    await confirm.getByRole("button", { name: "Delete permanently" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(notices).toEqual(["success: Restored as “Plan 1.md” (the original name was taken)", "info: Deleted “Old” permanently"]);
    await page.getByText("Trash is empty").waitFor();
    expect(await page.evaluate(() => window.exists("Old/a.md"))).toBe(false);

    await trash("Keep.md");
    await expect.poll(names).toEqual(["Keep.md"]);
    expect(await title()).toBe("Trash · 1 item");
    await page.getByRole("button", { name: "Empty", exact: true }).click();
    const empty = page.getByRole("alertdialog", { name: "Empty trash" });
    expect(await empty.locator(".crp-confirm__message").textContent()).toBe("Permanently delete the 1 item in the trash? This cannot be undone.");
    await empty.getByRole("button", { name: "Delete 1 item" }).click();
    await expect.poll(async () => (await notices()).at(-1)).toBe("info: Emptied the trash (1 item)");
    await page.getByText("Trash is empty").waitFor();
    expect(await page.evaluate(() => window.vault.listTrash())).toEqual([]);
    expect(browser.errors).toEqual([]);
  });
});
