// The page's frame in a desktop browser: the stylesheet shows the application
// as a rounded card inside a 10 px margin, and fills the window on phones.
import { launchBrowser, waitForReady, type TestBrowser } from "./support/browser";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { pageUrl } from "./support/urls";

describe("the page in a desktop browser", () => {
  let browser: TestBrowser;

  beforeAll(async () => {
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });

  it("shows the root as a card with the extra-large radius inside 10 px of padding", async () => {
    const { page } = browser;
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.goto(pageUrl("kit"));
    await waitForReady(page);
    const frame = await page.evaluate(() => {
      const root = document.getElementById("root")!;
      const rect = root.getBoundingClientRect();
      return {
        platform: document.documentElement.dataset.platform,
        padding: getComputedStyle(document.body).padding,
        radius: getComputedStyle(root).borderTopLeftRadius,
        rect: [rect.left, rect.top, rect.width, rect.height],
        bodyOverflow: getComputedStyle(document.body).overflow,
      };
    });
    expect(frame).toEqual({ platform: "web", padding: "10px", radius: "16px", rect: [10, 10, 980, 680], bodyOverflow: "hidden" });

    await page.evaluate(() => document.documentElement.setAttribute("data-mobile", "true"));
    const phone = await page.evaluate(() => [getComputedStyle(document.body).padding, getComputedStyle(document.getElementById("root")!).borderTopLeftRadius]);
    expect(phone).toEqual(["0px", "0px"]);
    expect(browser.errors).toEqual([]);
  });
});
