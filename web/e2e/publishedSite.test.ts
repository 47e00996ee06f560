import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import { publishSite } from "@corvane/core";
import { launchBrowser, type TestBrowser } from "./support/browser";

const HOSTILE_TITLE = "<img src=x onerror=alert(1)>";

const VAULT: Record<string, string> = {
  "Projects/Plan budget.md": "Numbers for the year.",
  "Projects/Deep/Inner.md": "Inside [[Plan budget|the numbers]].",
  "Money.md": "We plan the budget every spring.",
  "Other.md": "Only a plan here.",
  "Evil.md": `---\ntitle: "${HOSTILE_TITLE}"\n---\nBudget plan text.\n\n\`\`\`\n<script>alert(2)</script>\n\`\`\`\n<script>alert(3)</script>`,
};

// A published site unpacked into a folder and opened from file://, as a visitor would.
describe("a published site opened from disk", () => {
  let browser: TestBrowser;
  let folder: string;
  const dialogs: string[] = [];
  const open = async (output: string) => {
    await browser.page.goto(pathToFileURL(join(folder, "site", output)).href);
    await browser.page.waitForSelector("#cr-nav ul");
  };

  beforeAll(async () => {
    const engine = createVaultEngine({ fs: new MemoryVaultFs(VAULT), name: "Site" });
    await engine.open();
    const site = await publishSite(engine, { title: "Published" });
    await engine.close();
    folder = mkdtempSync(join(tmpdir(), "corvane-site-"));
    writeFileSync(join(folder, "site.zip"), await site.zip());
    execFileSync("unzip", ["-q", "site.zip", "-d", "site"], { cwd: folder });
    browser = await launchBrowser();
    browser.page.on("dialog", (dialog) => {
      dialogs.push(dialog.message());
      void dialog.dismiss();
    });
  });

  afterAll(async () => {
    await browser?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it("opens the current page's folders in the tree and marks the page", async () => {
    await open("Projects/Deep/Inner.html");
    const tree = await browser.page.evaluate(() => ({
      open: [...document.querySelectorAll("#cr-nav details")].map((details) => [details.querySelector("summary")!.textContent, (details as HTMLDetailsElement).open]),
      current: document.querySelector('#cr-nav a[aria-current="page"]')?.getAttribute("href"),
    }));
    expect(tree.open).toEqual([
      ["Projects", true],
      ["Deep", true],
    ]);
    expect(tree.current).toBe("../../Projects/Deep/Inner.html");
    await browser.page.click('#cr-nav a:text("Plan budget")');
    await browser.page.waitForURL(/Plan%20budget\.html$/);
    expect(await browser.page.locator('#cr-nav a[aria-current="page"]').textContent()).toBe("Plan budget");
  });

  it("finds pages holding every word, title matches first, and shows hostile text as text", async () => {
    await open("index.html");
    await browser.page.fill("#cr-search", "plan budget");
    const results = await browser.page.locator("#cr-results li > a").allTextContents();
    expect(results[0]).toBe("Plan budget");
    expect(results.slice(1).sort()).toEqual([HOSTILE_TITLE, "Money"]);
    await browser.page.fill("#cr-search", "script");
    expect(await browser.page.locator("#cr-results .snip").first().textContent()).toContain("<script>alert(2)</script>");
    await browser.page.fill("#cr-search", "zzz");
    expect(await browser.page.locator("#cr-results li").allTextContents()).toEqual(["No results"]);
    const planted = await browser.page.evaluate(() => document.querySelectorAll("#cr-results img, #cr-nav img, main img, body script:not([src])").length);
    expect(planted).toBe(0);
    expect(await browser.page.locator('#cr-nav a:text("<img")').count()).toBe(1);
    expect(dialogs).toEqual([]);
  });

  it("blocks a script injected into a page", async () => {
    await open("Evil.html");
    const ran = await browser.page.evaluate(async () => {
      const violations: string[] = [];
      document.addEventListener("securitypolicyviolation", (event) => violations.push(event.violatedDirective));
      const script = document.createElement("script");
      script.textContent = "window.injectedRan = true;";
      document.body.appendChild(script);
      await new Promise((resolve) => setTimeout(resolve, 50));
      return { ran: (window as { injectedRan?: boolean }).injectedRan === true, violations };
    });
    expect(ran).toEqual({ ran: false, violations: ["script-src-elem"] });
    expect(await browser.page.locator("h1").first().textContent()).toBe(HOSTILE_TITLE);
    expect(dialogs).toEqual([]);
    expect(browser.errors.filter((error) => !error.includes("Content Security Policy"))).toEqual([]);
  });
});
