import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type CDPSession, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { CHROMIUM_PATH } from "./support/browser";
import { appUrl } from "./support/urls";

const PHONE: BrowserContextOptions = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const ANDROID_UA = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36";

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

/** The app in a fresh context with the demo vault open. */
async function openDemo(options: BrowserContextOptions = PHONE): Promise<Page> {
  context = await browser.newContext(options);
  const page = await context.newPage();
  await page.goto(appUrl());
  await page.getByText("Try the demo vault").click();
  await page.locator('[data-testid="mobile-shell"], .sh-desktop').first().waitFor();
  return page;
}

/** A one-finger swipe sent as raw touch events, as a finger on the screen would. */
async function swipe(cdp: CDPSession, from: { x: number; y: number }, dx: number, dy: number): Promise<void> {
  const steps = 6;
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: from.x, y: from.y }] });
  for (let step = 1; step <= steps; step++) {
    await cdp.send("Input.dispatchTouchEvent", {
      type: "touchMove",
      touchPoints: [{ x: from.x + (dx * step) / steps, y: from.y + (dy * step) / steps }],
    });
  }
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

const openDrawer = (page: Page) => page.locator('[role="dialog"].sh-mobile__drawer:not([hidden])');
const title = (page: Page) => page.getByTestId("mobile-title");

/** Presses the browser's back and waits until the page has answered it. */
async function pressBack(page: Page): Promise<void> {
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        window.addEventListener("popstate", () => setTimeout(done, 100), { once: true });
        history.back();
      }),
  );
}

describe("mobile shell in a phone-sized Chromium", () => {
  it("is the layout below 720 px and on Android, with the bottom bar's labels", async () => {
    const page = await openDemo();
    const bar = page.getByRole("navigation", { name: "Navigation" });
    const labels = await bar.locator("button").evaluateAll((buttons) => buttons.map((button) => button.getAttribute("aria-label")));
    expect(labels).toEqual(["Back", "Forward", "Find or create a note", "1 open tab. Show tabs", "Menu"]);
    expect(await page.evaluate(() => document.documentElement.dataset.mobile)).toBe("true");

    await page.setViewportSize({ width: 720, height: 844 });
    await page.locator(".sh-desktop").waitFor();
    expect(await page.getByTestId("mobile-shell").count()).toBe(0);
    await page.setViewportSize({ width: 719, height: 844 });
    await page.getByTestId("mobile-shell").waitFor();
    await context!.close();

    const android = await openDemo({ viewport: { width: 1024, height: 768 }, hasTouch: true, userAgent: ANDROID_UA });
    await android.getByTestId("mobile-shell").waitFor();
    expect(await android.evaluate(() => document.documentElement.dataset.platform)).toBe("android");
  });

  it("opens drawers only for edge swipes long and flat enough, and closes them by swiping back", async () => {
    const page = await openDemo();
    const cdp = await context!.newCDPSession(page);
    const cases: { name: string; from: { x: number; y: number }; dx: number; dy: number; opens: "left" | "right" | null }[] = [
      { name: "59 px from 20 px", from: { x: 20, y: 400 }, dx: 59, dy: 0, opens: null },
      { name: "from 50 px", from: { x: 50, y: 400 }, dx: 120, dy: 0, opens: null },
      { name: "from 8 px", from: { x: 8, y: 400 }, dx: 120, dy: 0, opens: null },
      { name: "mostly vertical", from: { x: 20, y: 300 }, dx: 60, dy: 200, opens: null },
      { name: "60 px with 30 px drift", from: { x: 20, y: 400 }, dx: 60, dy: 30, opens: "left" },
      { name: "leftward from the right band", from: { x: 370, y: 400 }, dx: -100, dy: 10, opens: "right" },
    ];
    for (const { name, from, dx, dy, opens } of cases) {
      await swipe(cdp, from, dx, dy);
      await page.waitForTimeout(50);
      const side = (await openDrawer(page).count()) ? await openDrawer(page).evaluate((element) => (element.classList.contains("sh-mobile__drawer--left") ? "left" : "right")) : null;
      expect(side, name).toBe(opens);
      if (side) await page.keyboard.press("Escape");
      await openDrawer(page).waitFor({ state: "detached" });
    }

    await swipe(cdp, { x: 20, y: 400 }, 100, 0);
    await openDrawer(page).waitFor();
    // Across the drawer's panel header, towards its own edge.
    await swipe(cdp, { x: 250, y: 66 }, -100, 0);
    await openDrawer(page).waitFor({ state: "detached" });
  });

  it("drawers are modal and focused while open, empty and inert while closed, and close by Escape, scrim, back and opening a note", async () => {
    const page = await openDemo();
    const closed = page.locator(".sh-mobile__drawer[hidden]");
    expect(await closed.count()).toBe(2);
    expect(await closed.evaluateAll((drawers) => drawers.every((drawer) => (drawer as HTMLElement).inert && drawer.childElementCount === 0))).toBe(true);

    const open = async () => {
      await page.getByRole("button", { name: "Open files and search" }).click();
      await openDrawer(page).waitFor();
    };
    await open();
    expect(await openDrawer(page).getAttribute("aria-label")).toBe("Files, search, tags and bookmarks");
    expect(await openDrawer(page).getAttribute("aria-modal")).toBe("true");
    expect(await openDrawer(page).evaluate((drawer) => drawer.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Escape");
    await openDrawer(page).waitFor({ state: "detached" });

    await open();
    await page.getByTestId("mobile-scrim-left").click({ position: { x: 370, y: 400 } });
    await openDrawer(page).waitFor({ state: "detached" });

    await open();
    await pressBack(page);
    await openDrawer(page).waitFor({ state: "detached" });
    expect(await page.getByTestId("mobile-shell").count()).toBe(1);

    await open();
    await openDrawer(page).locator('.ex-row[data-path="Books.md"]').click();
    await openDrawer(page).waitFor({ state: "detached" });
    await expect.poll(() => title(page).textContent()).toBe("Books");
  });

  it("the tab sheet lists the tabs with snippets, activates on a tap and offers the row menu on a long press", async () => {
    const page = await openDemo();
    const create = page.getByRole("button", { name: "Find or create a note" });
    const box = (await create.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.waitForTimeout(600);
    await page.mouse.up();
    const menu = page.getByRole("menu", { name: "Create" });
    await menu.waitFor();
    expect(await menu.getByRole("menuitem").allTextContents()).toEqual(["New note", "Find a note", "New tab"]);
    await menu.getByRole("menuitem", { name: "New tab" }).click();
    await page.getByRole("button", { name: "2 open tabs. Show tabs" }).click();

    const sheet = page.getByTestId("mobile-tab-sheet");
    await sheet.waitFor();
    expect(await sheet.getByRole("heading").textContent()).toBe("2 open tabs");
    const rows = sheet.locator(".sh-mobile__tabrow");
    await expect.poll(() => rows.first().locator(".sh-mobile__snippet").textContent()).toMatch(/^A short tour of this demo vault: Press Ctrl\+O/);
    expect((await rows.first().locator(".sh-mobile__snippet").textContent())!.length).toBeLessThanOrEqual(110);

    await rows.first().locator(".sh-mobile__tabmain").click({ delay: 600 });
    const rowMenu = page.getByRole("menu", { name: "Options for Welcome to Corvane" });
    await rowMenu.waitFor();
    expect(await rowMenu.getByRole("menuitem", { name: "Move up" }).isDisabled()).toBe(true);
    expect(await rowMenu.getByRole("menuitem", { name: "Move down" }).isDisabled()).toBe(false);
    expect(await rowMenu.getByRole("menuitem", { name: "Close others" }).isDisabled()).toBe(false);
    await page.keyboard.press("Escape");
    await rowMenu.waitFor({ state: "detached" });
    expect(await sheet.isVisible()).toBe(true);

    await rows.first().locator(".sh-mobile__tabmain").tap();
    await sheet.waitFor({ state: "detached" });
    expect(await title(page).textContent()).toBe("Welcome to Corvane");
  });

  it("back closes the quick switcher alone, then steps the tab back, then asks before leaving", async () => {
    const page = await openDemo();
    await page.getByRole("button", { name: "Open files and search" }).click();
    await openDrawer(page).locator('.ex-row[data-path="Books.md"]').click();
    await expect.poll(() => title(page).textContent()).toBe("Books");

    await page.getByRole("button", { name: "Find or create a note" }).tap();
    const switcher = page.getByRole("dialog", { name: "Quick switcher" });
    await switcher.waitFor();
    await pressBack(page);
    await switcher.waitFor({ state: "detached" });
    expect(await title(page).textContent()).toBe("Books");

    await pressBack(page);
    await expect.poll(() => title(page).textContent()).toBe("Welcome to Corvane");

    await pressBack(page);
    await page.getByText("Press back again to exit").waitFor();
    expect(await page.getByTestId("mobile-shell").count()).toBe(1);
  });
});
