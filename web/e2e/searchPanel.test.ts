import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useTestPage, type TestBrowser } from "./support/browser";

let browser: TestBrowser;
let page: Page;

useTestPage("panels", (opened) => {
  browser = opened;
  page = opened.page;
}, { permissions: ["clipboard-read", "clipboard-write"] });

const LONG_LINE = "x".repeat(200) + " needle " + "y".repeat(200);

async function mount(files: Record<string, string>, state: Record<string, unknown> = { focusSeq: 1 }): Promise<void> {
  await page.evaluate(([vaultFiles, viewState]) => window.mountPanel("search", vaultFiles, viewState), [files, state] as const);
  await page.getByRole("combobox", { name: "Search the vault" }).waitFor();
}

const box = () => page.getByRole("combobox", { name: "Search the vault" });
const status = () => page.locator(".crp-search__status");
const searches = () => page.evaluate(() => window.searchCount);

describe("search panel in the browser", () => {
  it("searches once, 120 ms after the last key, and clears at once", async () => {
    await mount({ "a.md": "abc here\nand abc again\nabc thrice", "b.md": "nothing" });
    const before = await searches();
    await box().pressSequentially("abc", { delay: 30 });
    expect(await searches()).toBe(before);
    await expect.poll(() => status().textContent()).toBe("3 matches in 1 file");
    expect(await searches()).toBe(before + 1);
    expect(await page.evaluate(() => window.panelState.query)).toBe("abc");
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Backspace");
    expect(await page.locator(".crp-search__row").count()).toBe(0);
    expect(await page.evaluate(() => "query" in window.panelState)).toBe(false);
    expect(await page.getByText("Search your vault").count()).toBe(1);
  });

  it("searches on Enter and remembers; a second Enter opens the active row at its line", async () => {
    await mount({ "Notes/a.md": "first\nsecond\nthe needle here\n" });
    await box().fill("needle");
    await page.keyboard.press("Enter");
    await expect.poll(() => status().textContent()).toBe("1 match in 1 file");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    expect(await page.evaluate(() => window.openedFiles)).toEqual([{ path: "Notes/a.md", options: { line: 2 } }]);
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Backspace");
    // The emptied box shows the recent searches once the panel has drawn again.
    await expect.poll(() => page.locator(".crp-recent__item").allTextContents()).toEqual(["needle"]);
    await page.locator(".crp-recent__item").click();
    await expect.poll(() => status().textContent()).toBe("1 match in 1 file");
    // A search leaves the recent searches out of sight and the box focused.
    expect(await page.locator(".crp-recent").isVisible()).toBe(false);
    expect(await page.getByText("Recent searches").isVisible()).toBe(false);
    expect(await box().evaluate((input) => input === document.activeElement)).toBe(true);
  });

  it("starts a new query with every file open and no active row, also when a query comes back", async () => {
    await mount({ "a.md": "needle one\nneedle two\nhay", "b.md": "needle and hay" });
    const matchRows = () => page.locator(".crp-search__row--match").count();
    await box().fill("needle");
    await page.keyboard.press("Enter");
    await expect.poll(matchRows).toBe(3);
    await page.keyboard.press("ArrowDown");
    expect(await page.locator(".crp-search__row.is-active").count()).toBe(1);
    await page.getByRole("button", { name: "Collapse all results" }).click();
    expect(await matchRows()).toBe(0);
    for (const query of ["hay", "needle"]) {
      await box().fill(query);
      await page.keyboard.press("Enter");
      await expect.poll(() => status().textContent()).toBe(query === "hay" ? "2 matches in 2 files" : "3 matches in 2 files");
      expect(await matchRows()).toBe(query === "hay" ? 2 : 3);
      expect(await page.locator(".crp-search__row.is-active").count()).toBe(0);
    }
  });

  it("opens rows by pointer with the open rule, and the chevron only folds its file", async () => {
    await mount({ "Notes/a.md": "first\nthe needle here\n", "b.md": "needle" });
    await box().fill("needle");
    await page.keyboard.press("Enter");
    await expect.poll(() => status().textContent()).toBe("2 matches in 2 files");
    const fileRow = page.locator(".crp-search__row--file", { hasText: "a" }).filter({ has: page.locator(".crp-count") }).first();
    await fileRow.locator(".crp-chevron").click();
    expect(await page.locator(".crp-search__row--match").count()).toBe(1);
    expect(await page.evaluate(() => window.openedFiles)).toEqual([]);
    await fileRow.locator(".crp-chevron").click();
    const match = page.locator(".crp-search__row--match", { hasText: "the needle here" });
    await match.click();
    await match.click({ button: "middle" });
    await match.click({ modifiers: ["Alt"] });
    expect(await page.evaluate(() => window.openedFiles)).toEqual([
      { path: "Notes/a.md", options: { line: 1 } },
      { path: "Notes/a.md", options: { newTab: true, line: 1 } },
      { path: "Notes/a.md", options: { split: "right", line: 1 } },
    ]);
    expect(await match.getAttribute("aria-selected")).toBe("true");
    // The middle button's release over a row pastes nothing into the box.
    expect(await box().inputValue()).toBe("needle");
    // The box keeps the focus: pressing a row does not take it.
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Search the vault");
    await box().fill("");
    await expect.poll(async () => (await page.locator(".crp-recent__item").allTextContents())[0]).toBe("needle");
  });

  it("draws the rows near the visible height, each telling its place, and the keyboard reaches the last one", async () => {
    const files: Record<string, string> = {};
    for (let index = 0; index < 80; index += 1) files[`n${index}.md`] = `a needle here\nmore text\nanother needle`;
    await mount(files);
    await box().fill("needle");
    await page.keyboard.press("Enter");
    await expect.poll(() => status().textContent()).toBe("160 matches in 80 files");
    const total = 240;
    const drawn = await page.locator(".crp-search__row").evaluateAll((rows) => rows.map((row) => [row.getAttribute("aria-setsize"), row.getAttribute("aria-posinset")]));
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThan(total);
    expect(drawn.every(([size]) => size === String(total))).toBe(true);
    expect(drawn.map(([, position]) => Number(position))).toEqual(drawn.map((_, index) => index + 1));
    for (let press = 0; press < total / 8 + 1; press += 1) await page.keyboard.press("PageDown");
    const active = await box().getAttribute("aria-activedescendant");
    const last = page.locator(`[id="${active}"]`);
    expect(await last.getAttribute("aria-posinset")).toBe(String(total));
    expect(await last.getAttribute("aria-selected")).toBe("true");
    expect(await last.textContent()).toContain("another needle");
    await expect.poll(() => last.evaluate((row) => {
      const list = row.closest(".crp-search__results")!.getBoundingClientRect();
      const box = row.getBoundingClientRect();
      return box.top >= list.top && box.bottom <= list.bottom + 1;
    })).toBe(true);
    // The drawn rows stand at their places: the last one ends where the whole list does.
    expect(await last.evaluate((row) => Math.abs(row.getBoundingClientRect().bottom - row.parentElement!.getBoundingClientRect().bottom))).toBeLessThan(1);
    await page.keyboard.press("ArrowUp");
    expect(await page.locator(".crp-search__row.is-active").getAttribute("aria-posinset")).toBe(String(total - 1));
    await page.keyboard.press("Enter");
    const opened = await page.evaluate(() => window.openedFiles);
    expect(opened).toHaveLength(1);
    expect(opened[0]!.options).toEqual({ line: 0 });
  });

  it("draws results after none from the top, once the list scrolled down went away with a search that found nothing", async () => {
    const files: Record<string, string> = {};
    for (let index = 0; index < 80; index += 1) files[`n${index}.md`] = `a needle here\nmore text\nanother needle`;
    await mount(files);
    const list = page.locator(".crp-search__results");
    const firstDrawn = () => page.locator(".crp-search__row").first().evaluate((row) => [row.getAttribute("aria-posinset"), Math.round(row.getBoundingClientRect().top - row.closest(".crp-search__results")!.getBoundingClientRect().top)]);
    await box().fill("needle");
    await page.keyboard.press("Enter");
    await expect.poll(() => status().textContent()).toBe("160 matches in 80 files");
    expect(await firstDrawn()).toEqual(["1", 0]);
    await list.evaluate((node) => node.scrollTo(0, node.scrollHeight));
    await expect.poll(() => page.locator('.crp-search__row[aria-posinset="240"]').count()).toBe(1);
    for (const [query, found] of [["nowhere", false], ["needle", true]] as const) {
      await box().fill(query);
      await page.keyboard.press("Enter");
      if (!found) {
        await expect.poll(() => page.getByText("No results for “nowhere”").count()).toBe(1);
        expect(await page.locator(".crp-search__row").count()).toBe(0);
        expect(await page.getByRole("listbox", { name: "Search results" }).count()).toBe(0);
        expect(await box().getAttribute("aria-expanded")).toBe("false");
        continue;
      }
      await expect.poll(() => status().textContent()).toBe("160 matches in 80 files");
      expect(await page.getByRole("listbox", { name: "Search results" }).count()).toBe(1);
      expect(await list.evaluate((node) => node.scrollTop)).toBe(0);
      expect(await firstDrawn()).toEqual(["1", 0]);
      expect(await page.locator(".crp-search__row").count()).toBeGreaterThan(5);
    }
  });

  it("copies five lines for one content match", async () => {
    await mount({ "Notes/a.md": "first\nsecond\nthe needle here\n" });
    await box().fill("needle");
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Copy results" }).click();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toContain("- [[Notes/a]]");
    const lines = (await page.evaluate(() => navigator.clipboard.readText())).split("\n");
    expect(lines.slice(0, 4)).toEqual(["Search: needle", "1 match in 1 file", "", "- [[Notes/a]]"]);
    expect(lines).toHaveLength(5);
    expect(lines[4]).toMatch(/^ {2}- L3: /);
    expect(await page.evaluate(() => window.notices.map((notice) => notice.message))).toEqual(["Copied 1 result"]);
  });

  it("cuts snippets to 110 characters from 27 before the match, drawn as text", async () => {
    await mount({ "long.md": LONG_LINE, "evil.md": 'the <img src=x onerror="window.pwned=1"> needle' });
    await box().fill("needle");
    await page.keyboard.press("Enter");
    const snippet = page.locator(".crp-search__row--match", { hasText: "xxx" }).locator(".crp-snippet__text");
    const text = await snippet.textContent();
    expect(text).toBe("…" + LONG_LINE.slice(201 - 27, 201 - 27 + 110) + "…");
    expect(await snippet.locator("mark").textContent()).toBe("needle");
    const evil = page.locator(".crp-search__row--match", { hasText: "onerror" });
    expect(await evil.locator("img").count()).toBe(0);
    expect(await page.evaluate(() => (window as { pwned?: number }).pwned)).toBeUndefined();
  });

  it("draws each row with the parts it has: a folder, a field label and a line number only where there is one", async () => {
    await mount({ "kiwi.md": "no fruit here", "Fruit/Basket/kiwi notes.md": "line one\nripe kiwi today" });
    await box().fill("kiwi");
    await page.keyboard.press("Enter");
    await expect.poll(() => status().textContent()).toBe("3 matches in 2 files");
    const rows = await page.locator(".crp-search__row").evaluateAll((drawn) =>
      drawn.map((row) => ({
        text: row.textContent,
        folder: row.querySelector(".crp-search__row-folder")?.textContent ?? null,
        count: row.querySelector(".crp-count")?.textContent ?? null,
        field: row.querySelector(".crp-search__row-field")?.textContent ?? null,
        line: row.querySelector(".crp-snippet__line")?.getAttribute("aria-label") ?? null,
        marks: [...row.querySelectorAll("mark")].map((mark) => mark.textContent),
        selected: row.getAttribute("aria-selected"),
      })),
    );
    expect(rows).toEqual([
      { text: "kiwi1", folder: null, count: "1", field: null, line: null, marks: ["kiwi"], selected: "false" },
      { text: "Pathkiwi.md", folder: null, count: null, field: "Path", line: null, marks: ["kiwi"], selected: "false" },
      { text: "kiwi notesFruit/Basket2", folder: "Fruit/Basket", count: "2", field: null, line: null, marks: ["kiwi"], selected: "false" },
      { text: "PathFruit/Basket/kiwi notes.md", folder: null, count: null, field: "Path", line: null, marks: ["kiwi"], selected: "false" },
      { text: "2ripe kiwi today", folder: null, count: null, field: null, line: "Line 2", marks: ["kiwi"], selected: "false" },
    ]);
  });

  it("shows no error for an invalid regular expression, the limit remark, and follows a query set by another panel", async () => {
    const files: Record<string, string> = {};
    for (let index = 0; index < 210; index += 1) files[`n${index}.md`] = "common word";
    await mount(files);
    await box().fill("/[unclosed/");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByText("No results for “/[unclosed/”").count()).toBe(1);
    expect(await page.getByRole("alert").count()).toBe(0);
    await box().fill("common");
    await page.keyboard.press("Enter");
    await expect.poll(() => status().textContent()).toBe("200 matches in 200 files (first 200 shown)");
    await box().fill("half typed");
    await page.evaluate(() => window.setPanelState({ query: "tag:#project/alpha" }));
    await expect.poll(() => box().inputValue()).toBe("tag:#project/alpha");
    expect(browser.errors).toEqual([]);
  });
});
