// The update screens in Chromium, outside the desktop shell: the Updates page
// says how this version is updated, and no update question or toast appears.
import { chromium, type Browser, type BrowserContext } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { CHROMIUM_PATH } from "./support/browser";
import { appUrl } from "./support/urls";

let browser: Browser;
let context: BrowserContext | null = null;

beforeAll(async () => {
  if (!appUrl()) throw new Error("web/app/dist is not built: run ./scripts/build first");
  browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: ["--no-sandbox", "--disable-gpu"] });
});
afterAll(async () => {
  await browser.close();
});
afterEach(async () => {
  await context?.close();
  context = null;
});

describe("updates in Chromium", () => {
  it("says that this version is updated by reloading, and lists no Sync page", async () => {
    context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const page = await context.newPage();
    await page.goto(appUrl());
    await page.getByText("Try the demo vault").click();
    await page.locator(".sh-desktop").first().waitFor();
    await page.keyboard.press("Control+,");
    await page.getByRole("tab", { name: "Updates" }).click();
    await page
      .locator("#st-panel .cr-settings-section__desc", {
        hasText: "Updates for the Corvane app for Windows and Android happen inside the app. This version is updated by reloading the page.",
      })
      .waitFor();
    expect(await page.getByRole("tab", { name: "Sync" }).count()).toBe(0);
    expect(await page.locator("[data-corvane-updates] .cr-toast-host").count()).toBe(0);
  });
});
