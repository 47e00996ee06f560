// The Calendar's mode selector and day links in Chromium at desktop size: in
// the sidebar a month's day opens that day in day mode, and where the
// calendar is narrow the selector shows the modes' short labels.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useAppBrowser } from "./support/browser";
import { appUrl } from "./support/urls";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";

const chrome = useAppBrowser();

async function openDemo(): Promise<Page> {
  const context = await chrome.newContext({ viewport: { width: 1500, height: 900 } });
  const page = await context.newPage();
  await page.goto(appUrl());
  await page.getByText("Try the demo vault").click();
  await page.locator('[data-testid="app-shell"]').waitFor();
  return page;
}

/** The option labels of each calendar's mode selector, the sidebar's and the main area's. */
const selectorLabels = (page: Page, calendar: string) =>
  page.locator(`${calendar} select[aria-label="Calendar view"] option`).evaluateAll((options) => options.map((option) => option.textContent));

describe("the Calendar's mode selector", () => {
  it("opens a sidebar day in day mode and shows short labels where the calendar is narrow", async () => {
    const page = await openDemo();
    const today = await page.evaluate(() => {
      const now = new Date();
      return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
    });
    await page.evaluate(`${SESSION}.workspace.openView({ type: "planner-calendar", state: { mode: "month" } }, { side: "right" })`);
    const sidebar = ".crpl-calendar:has(.crpl-month)";
    await page.locator(`${sidebar} .crpl-month__day[data-day="${today}"]`).waitFor();
    expect(await selectorLabels(page, sidebar)).toEqual(["1d", "3d", "Week", "Month", "List"]);
    // By keyboard: in a sidebar this narrow the cells' chips lie over the day numbers.
    await page.locator(`${sidebar} .crpl-month__day[data-day="${today}"]`).focus();
    await page.keyboard.press("Enter");
    const opened = page.locator(".crpl-calendar").filter({ has: page.locator(`.crpl-grid__column[data-column="${today}"]`) });
    await opened.waitFor();
    expect(await opened.locator(".crpl-grid__column").count()).toBe(1);
    expect(await opened.locator('select[aria-label="Calendar view"]').inputValue()).toBe("day");

    await page.evaluate(`${SESSION}.workspace.openView({ type: "planner-calendar", state: { mode: "week" } })`);
    const main = ".crpl-calendar:has(.crpl-grid__column:nth-of-type(7))";
    await page.locator(main).waitFor();
    expect(await selectorLabels(page, main)).toEqual(["Day", "2 days", "3 days", "4 days", "Week", "Month"]);
    await page.locator(main).evaluate((calendar: HTMLElement) => (calendar.style.width = "480px"));
    await expect.poll(() => selectorLabels(page, main)).toEqual(["1", "2", "3", "4", "W", "M"]);
    expect(await page.locator(`${main} select[aria-label="Calendar view"]`).inputValue()).toBe("week");
  });
});
