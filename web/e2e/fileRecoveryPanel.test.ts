import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useTestPage, type TestBrowser } from "./support/browser";

let browser: TestBrowser;
let page: Page;

useTestPage("panels", (opened) => {
  browser = opened;
  page = opened.page;
});

/** A vault whose engine keeps a version at every save. */
const EVERY_SAVE = JSON.stringify({ snapshotIntervalMs: 0, snapshotsPerNote: 10 });
const LINES = Array.from({ length: 40 }, (_, index) => `line ${index + 1}`);
const text = (lines: readonly string[]) => lines.join("\n") + "\n";
const changed = (at: number, value: string) => LINES.map((line, index) => (index === at ? value : line));

const notices = () => page.evaluate(() => window.notices.map((notice) => `${notice.kind}: ${notice.message}`));
const readNote = () => page.evaluate(() => window.readText("Long.md"));

/** Opens the panel for Long.md, then saves the note as each later text (each save keeps the text before it as a version). */
async function mountWithVersions(first: string, ...later: string[]): Promise<void> {
  await page.evaluate(
    async ({ config, initial, saves }) => {
      await window.mountPanel("file-recovery", { ".corvane/config.json": config, "Long.md": initial }, { file: "Long.md" });
      for (const next of saves) await window.vault.saveNote("Long.md", next);
    },
    { config: EVERY_SAVE, initial: first, saves: later },
  );
}

describe("file recovery panel in the browser", () => {
  it("compares a version with gaps around the change, expands a gap, switches to side by side and restores from the keyboard", async () => {
    await mountWithVersions(text(LINES), text(changed(19, "line twenty")), text(changed(19, "line XX")));
    const versions = page.getByRole("option");
    await expect.poll(() => versions.count()).toBe(2);
    expect(await page.locator(".crp-timeline__day").allTextContents()).toEqual(["Today"]);
    const hint = page.locator(".crp-recovery__hint");
    await expect.poll(() => hint.textContent()).toBe("Compared with the current note: 1 line only in the current text (+), 1 line only in this version (−).");
    expect(await page.locator(".crp-diff__line .crp-diff__line-sign").allTextContents()).toEqual(["", "", "", "−", "+", "", "", ""]);
    expect(await page.locator(".crp-diff__gap button").allTextContents()).toEqual(["Show 16 unchanged lines", "Show 17 unchanged lines"]);
    await page.getByRole("button", { name: "Show 16 unchanged lines" }).click();
    await expect.poll(() => page.locator(".crp-diff__line").count()).toBe(24);

    // The older version, chosen from the keyboard.
    await versions.nth(1).focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => versions.nth(1).getAttribute("aria-selected")).toBe("true");
    await expect.poll(() => page.locator('.crp-diff__line[data-op="remove"] .crp-diff__line-text').allTextContents()).toEqual(["Removed: line 20"]);

    await page.getByRole("button", { name: "Show changes side by side" }).click();
    expect(await page.evaluate(() => window.panelState.mode)).toBe("split");
    await expect.poll(() => page.locator(".crp-diff__split--head span").nth(1).textContent()).toBe("Current note");
    expect(await page.locator(".crp-diff__split:not(.crp-diff__split--head)").filter({ hasText: "Removed: line 20" }).locator(".crp-diff__line-text").allTextContents()).toEqual([
      "Removed: line 20",
      "Added: line XX",
    ]);

    await page.getByRole("button", { name: "Restore", exact: true }).click();
    const confirm = page.getByRole("alertdialog", { name: "Restore this version" });
    expect(await confirm.textContent()).toMatch(/^Replace the current text of “Long” with the version from .+\? The current text is saved as a version first, so you can come back to it\./);
    await confirm.getByRole("button", { name: "Restore this version" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(readNote).toBe(text(LINES));
    await expect.poll(notices).toEqual([expect.stringMatching(/^success: Restored the version from .+\. The text it replaced was saved as a version too\.$/)]);
    // The replaced text became the newest version, and the restored one now matches the note.
    await expect.poll(() => versions.count()).toBe(3);
    expect(browser.errors).toEqual([]);
  });

  it("refuses to restore while an editor holds unsaved text, and offers to create a deleted note again", async () => {
    await mountWithVersions(text(["a", "b"]), text(["a", "c"]));
    await expect.poll(() => page.getByRole("option").count()).toBe(1);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("corvane:editor-dirty", { detail: { path: "Long.md", dirty: true } })));
    await page.getByRole("button", { name: "Restore", exact: true }).click();
    await page.getByRole("button", { name: "Restore this version" }).click();
    await expect.poll(notices).toEqual(["warning: “Long” has unsaved changes in the editor. Save or close it first, then restore."]);
    expect(await readNote()).toBe(text(["a", "c"]));
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("corvane:editor-dirty", { detail: { path: "Long.md", dirty: false } })));

    await page.evaluate(() => window.vault.trash("Long.md"));
    await expect.poll(() => page.locator(".crp-recovery__hint").first().textContent()).toBe("This note no longer exists in the vault. Restoring will create it again.");
    expect(await page.locator('.crp-diff__line[data-op="remove"] .crp-diff__line-text').allTextContents()).toEqual(["Removed: a", "Removed: b"]);
    await page.getByRole("button", { name: "Restore", exact: true }).click();
    await page.getByRole("button", { name: "Restore this version" }).click();
    await expect.poll(readNote).toBe(text(["a", "b"]));
    expect(browser.errors).toEqual([]);
  });
});
