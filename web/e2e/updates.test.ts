// The update screens in Chromium, outside the desktop shell: the Updates page
// says how this version is updated, and no update question or toast appears.
import { describe, expect, it } from "vitest";
import { useAppBrowser } from "./support/browser";
import { appUrl } from "./support/urls";

const chrome = useAppBrowser();

describe("updates in Chromium", () => {
  it("says that this version is updated by reloading, and lists no Sync page", async () => {
    const context = await chrome.newContext({ viewport: { width: 1280, height: 820 } });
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
