import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useTestPage, type TestBrowser } from "./support/browser";

let browser: TestBrowser;
let page: Page;

useTestPage("panels", (opened) => {
  browser = opened;
  page = opened.page;
});

/** Mounts `type` over a vault of `files` and makes `active` the active note. */
async function mount(type: string, files: Record<string, string>, active: string): Promise<void> {
  await page.evaluate(
    async ({ kind, vaultFiles, note }) => {
      await window.mountPanel(kind, vaultFiles);
      window.session.workspace.openFile(note);
    },
    { kind: type, vaultFiles: files, note: active },
  );
}

const notices = () => page.evaluate(() => window.notices.map((notice) => `${notice.kind}: ${notice.message}`));
const fileTitles = () => page.locator(".crp-link__file-title").allTextContents();

describe("backlinks panel in the browser", () => {
  const files = {
    "Plans.md": "---\naliases: [Roadmap]\n---\n# Plans\n",
    "A few.md": "[[Plans]] first\nthen [[Plans]] again\n",
    "Many.md": "See [[Plans]] and [[Plans]] here.\n[[Plans]] last\n",
    "Talk.md": "We spoke about the roadmap today.\nNothing else.\n",
  };

  it("sorts linked files, highlights the repeated link, links an unlinked mention from the keyboard and opens a mention at its line", async () => {
    await mount("backlinks", files, "Plans.md");
    await expect.poll(fileTitles).toEqual(["A few", "Many"]);

    await page.getByRole("button", { name: "Sort backlinks" }).click();
    await page.getByRole("menuitemradio", { name: "Most mentions first" }).click();
    await expect.poll(fileTitles).toEqual(["Many", "A few"]);
    expect(await page.evaluate(() => window.panelState.sort)).toBe("most-mentions");
    expect(await page.locator(".crp-link__file .crp-count").allTextContents()).toEqual(["3", "2"]);

    // The second row of the line with two links marks the second one.
    const sameLine = page.locator(".crp-link__mention").filter({ hasText: "here." });
    await expect.poll(() => sameLine.count()).toBe(2);
    const markedAt = (index: number) =>
      sameLine.nth(index).evaluate((row) => {
        const text = row.querySelector(".crp-snippet__text")!;
        const mark = text.querySelector(".crp-mark")!;
        const before = document.createRange();
        before.setStart(text, 0);
        before.setEndBefore(mark);
        return before.toString();
      });
    expect(await markedAt(0)).toBe("See ");
    expect(await markedAt(1)).toBe("See [[Plans]] and ");

    // A mention row opens its source at the mention's line.
    await page.getByTitle("Open Many.md at line 2").click();
    expect(await page.evaluate(() => window.openedFiles.at(-1))).toEqual({ path: "Many.md", options: { line: 1 } });
    await page.evaluate(() => window.session.workspace.openFile("Plans.md"));

    await page.getByRole("button", { name: /^Unlinked mentions/ }).click();
    const link = page.getByRole("button", { name: "Link mention in Talk, line 1" });
    await link.waitFor();
    await link.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => window.readText("Talk.md"))).toBe("We spoke about the [[Plans|roadmap]] today.\nNothing else.\n");
    await expect.poll(notices).toEqual(["success: Linked “roadmap” in Talk"]);
    // Once linked it counts among the linked mentions.
    await expect.poll(fileTitles).toEqual(["Many", "A few", "Talk"]);
    await expect.poll(() => page.locator(".crp-link__section", { hasText: "Unlinked mentions" }).locator(".crp-count").textContent()).toBe("0");
    expect(browser.errors).toEqual([]);
  });

  it("filters mentions, keeping whole files whose title matches, and refuses to link under unsaved editor text", async () => {
    await mount("backlinks", files, "Plans.md");
    await expect.poll(fileTitles).toEqual(["A few", "Many"]);
    await page.getByRole("button", { name: "Filter backlinks" }).click();
    const field = page.getByRole("searchbox", { name: "Filter mentions" });
    await expect.poll(() => field.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.keyboard.type("last");
    await expect.poll(fileTitles).toEqual(["Many"]);
    expect(await page.locator(".crp-link__mention .crp-snippet__text").allTextContents()).toEqual(["[[Plans]] last"]);
    await field.fill("few");
    await expect.poll(fileTitles).toEqual(["A few"]);
    expect(await page.locator(".crp-link__mention").count()).toBe(2);
    // Turning the filter off clears it.
    await page.getByRole("button", { name: "Filter backlinks" }).click();
    await expect.poll(fileTitles).toEqual(["A few", "Many"]);

    await page.evaluate(() => window.dispatchEvent(new CustomEvent("corvane:editor-dirty", { detail: { path: "Talk.md", dirty: true } })));
    await page.getByRole("button", { name: /^Unlinked mentions/ }).click();
    await page.getByRole("button", { name: "Link mention in Talk, line 1" }).click();
    await expect.poll(notices).toEqual(["warning: “Talk” has unsaved changes in the editor. Save it first, then link the mention."]);
    expect(await page.evaluate(() => window.readText("Talk.md"))).toBe(files["Talk.md"]);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("corvane:editor-dirty", { detail: { path: "Talk.md", dirty: false } })));
  });
});

describe("outgoing-links panel in the browser", () => {
  it("groups links by target, marks embeds, skips external links and creates a missing note in its folder", async () => {
    await mount(
      "outgoing-links",
      {
        "Index.md": "[[Plans#Q3]] and [[plans#Q3]]\n![[Two]] then [[Two]]\n[site](https://example.com) <https://example.org>\n[[Projects/New idea]]\n",
        "Two.md": "two",
        "Projects/Old.md": "old",
      },
      "Index.md",
    );
    const rowsOf = (section: string) => page.locator(`.crp-link__out-row[data-section="${section === "Links" ? "links" : "unresolved"}"]`);
    await expect.poll(() => rowsOf("Links").allTextContents()).toEqual(["TwoEmbed×2"]);
    expect(await rowsOf("Unresolved links").allTextContents()).toEqual(["Plans#Q3×2Create", "Projects/New ideaCreate"]);

    await page.getByRole("button", { name: "Create Projects/New idea" }).click();
    await expect.poll(() => page.evaluate(() => window.exists("Projects/New idea.md"))).toBe(true);
    await expect.poll(notices).toEqual(["success: Created “New idea”"]);
    expect(await page.evaluate(() => window.openedFiles.at(-1)?.path)).toBe("Projects/New idea.md");
    await page.evaluate(() => window.session.workspace.openFile("Index.md"));
    await expect.poll(() => rowsOf("Links").allTextContents()).toEqual(["TwoEmbed×2", "New ideaProjects"]);

    // A row opens its target at the link's heading.
    await page.evaluate(() => window.vault.saveNote("Plans.md", "# Q3\n", { expectedMtimeMs: null }));
    await expect.poll(() => rowsOf("Links").count()).toBe(3);
    await rowsOf("Links").first().click();
    expect(await page.evaluate(() => window.openedFiles.at(-1))).toEqual({ path: "Plans.md", options: { heading: "Q3" } });
    expect(browser.errors).toEqual([]);
  });
});
