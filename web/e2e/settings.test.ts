// The settings dialog in Chromium: the sheet of a phone-sized window (the list
// first, one page at a time, a way back) and "Follow system" flipping with the
// browser's colour scheme, announced on the session's event bus.
import { type BrowserContextOptions, type Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useAppBrowser } from "./support/browser";
import { appUrl } from "./support/urls";

const PHONE: BrowserContextOptions = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const WIDE: BrowserContextOptions = { viewport: { width: 1280, height: 820 }, colorScheme: "dark" };

const chrome = useAppBrowser();

async function openDemo(options: BrowserContextOptions): Promise<Page> {
  const context = await chrome.newContext(options);
  const page = await context.newPage();
  await page.goto(appUrl());
  await page.getByText("Try the demo vault").click();
  await page.locator('[data-testid="mobile-shell"], .sh-desktop').first().waitFor();
  return page;
}

describe("the settings dialog in Chromium", () => {
  it("opens as a sheet at the list on a phone, shows one page at a time and goes back to the list", async () => {
    const page = await openDemo(PHONE);
    await page.keyboard.press("Control+,");
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog.waitFor();
    expect(await page.locator("#st-panel").count()).toBe(0);
    const box = await dialog.boundingBox();
    expect(box!.width).toBe(390);
    await page.getByRole("tab", { name: "Templates" }).tap();
    await page.getByRole("dialog", { name: "Templates" }).waitFor();
    expect(await page.locator('#st-panel[data-section="templates"]').count()).toBe(1);
    expect(await page.getByRole("tablist").count()).toBe(0);
    await page.getByRole("button", { name: "Back to settings" }).tap();
    await page.getByRole("tab", { name: "Templates" }).waitFor();
    expect(await page.locator("#st-panel").count()).toBe(0);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });

  it('follows the system scheme with "Follow system" and sends "theme-changed" when it flips', async () => {
    const page = await openDemo(WIDE);
    await page.evaluate(() => {
      type Events = { on(name: string, listener: (detail: unknown) => void): void };
      type Automation = { appStore(): { getState(): { session: { ctx: { events: Events } } } } };
      const automation = (window as unknown as { __corvaneAutomation: Automation }).__corvaneAutomation;
      const seen: unknown[] = [];
      (window as unknown as { __themeEvents: unknown[] }).__themeEvents = seen;
      automation.appStore().getState().session.ctx.events.on("theme-changed", (detail) => seen.push(detail));
    });
    await page.keyboard.press("Control+,");
    await page.getByRole("tab", { name: "Appearance" }).click();
    const theme = page.locator("#st-panel select").first();
    await theme.selectOption("light");
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    await theme.selectOption("system");
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark" && document.documentElement.dataset.themePref === "system");
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    expect(await page.evaluate(() => document.documentElement.dataset.themePref)).toBe("system");
    const events = await page.evaluate(() => (window as unknown as { __themeEvents: unknown[] }).__themeEvents);
    expect(events.at(-1)).toEqual({ dark: false });
    expect(events).toContainEqual({ dark: true });
  });
});
