import { type BrowserContextOptions, type CDPSession, type Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useAppBrowser } from "./support/browser";
import { appUrl } from "./support/urls";

const PHONE: BrowserContextOptions = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const ANDROID_UA = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36";

const chrome = useAppBrowser();

/** The app in a fresh context with the demo vault open. */
async function openDemo(options: BrowserContextOptions = PHONE): Promise<Page> {
  const context = await chrome.newContext(options);
  const page = await context.newPage();
  await page.goto(appUrl());
  await page.getByText("Try the demo vault").click();
  await page.locator('[data-testid="mobile-shell"], .sh-desktop').first().waitFor();
  return page;
}

/** How a swiping touch goes: with a second finger beside the first, or cancelled by the system at its end. */
interface SwipeKind {
  fingers?: 1 | 2;
  cancelled?: boolean;
}

/** A swipe sent as raw touch events, as fingers on the screen would (one finger unless told otherwise). */
async function swipe(cdp: CDPSession, from: { x: number; y: number }, dx: number, dy: number, kind: SwipeKind = {}): Promise<void> {
  const steps = 6;
  const points = (x: number, y: number) => (kind.fingers === 2 ? [{ x, y, id: 0 }, { x, y: y + 80, id: 1 }] : [{ x, y }]);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: points(from.x, from.y) });
  for (let step = 1; step <= steps; step++) {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: points(from.x + (dx * step) / steps, from.y + (dy * step) / steps) });
  }
  await cdp.send("Input.dispatchTouchEvent", { type: kind.cancelled ? "touchCancel" : "touchEnd", touchPoints: [] });
}

const openDrawer = (page: Page) => page.locator('[role="dialog"].mb-drawer:not([hidden])');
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
    await page.context().close();

    const android = await openDemo({ viewport: { width: 1024, height: 768 }, hasTouch: true, userAgent: ANDROID_UA });
    await android.getByTestId("mobile-shell").waitFor();
    expect(await android.evaluate(() => document.documentElement.dataset.platform)).toBe("android");
  });

  it("opens drawers only for edge swipes long and flat enough, and closes them by swiping back", async () => {
    const page = await openDemo();
    const cdp = await page.context().newCDPSession(page);
    const cases: { name: string; from: { x: number; y: number }; dx: number; dy: number; kind?: SwipeKind; opens: "left" | "right" | null }[] = [
      { name: "59 px from 20 px", from: { x: 20, y: 400 }, dx: 59, dy: 0, opens: null },
      { name: "from 50 px", from: { x: 50, y: 400 }, dx: 120, dy: 0, opens: null },
      { name: "from 8 px", from: { x: 8, y: 400 }, dx: 120, dy: 0, opens: null },
      { name: "mostly vertical", from: { x: 20, y: 300 }, dx: 60, dy: 200, opens: null },
      { name: "from the middle", from: { x: 195, y: 400 }, dx: 120, dy: 0, opens: null },
      { name: "rightward from the right band", from: { x: 370, y: 400 }, dx: 120, dy: 0, opens: null },
      { name: "two fingers", from: { x: 20, y: 300 }, dx: 120, dy: 0, kind: { fingers: 2 }, opens: null },
      { name: "cancelled", from: { x: 20, y: 400 }, dx: 120, dy: 0, kind: { cancelled: true }, opens: null },
      { name: "60 px with 30 px drift", from: { x: 20, y: 400 }, dx: 60, dy: 30, opens: "left" },
      { name: "leftward from the right band", from: { x: 370, y: 400 }, dx: -100, dy: 10, opens: "right" },
    ];
    for (const { name, from, dx, dy, kind, opens } of cases) {
      await swipe(cdp, from, dx, dy, kind);
      await page.waitForTimeout(50);
      const side = (await openDrawer(page).count()) ? await openDrawer(page).evaluate((element) => (element.classList.contains("mb-drawer--left") ? "left" : "right")) : null;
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
    const closed = page.locator(".mb-drawer[hidden]");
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
    await openDrawer(page).locator('.ex__row[data-path="Books.md"]').click();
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
    const rows = sheet.locator(".mb-tabs__row");
    await expect.poll(() => rows.first().locator(".mb-tabs__snippet").textContent()).toMatch(/^A short tour of this demo vault: Press Ctrl\+O/);
    expect((await rows.first().locator(".mb-tabs__snippet").textContent())!.length).toBeLessThanOrEqual(110);

    await rows.first().locator(".mb-tabs__main").click({ delay: 600 });
    const rowMenu = page.getByRole("menu", { name: "Options for Welcome to Corvane" });
    await rowMenu.waitFor();
    expect(await rowMenu.getByRole("menuitem", { name: "Move up" }).isDisabled()).toBe(true);
    expect(await rowMenu.getByRole("menuitem", { name: "Move down" }).isDisabled()).toBe(false);
    expect(await rowMenu.getByRole("menuitem", { name: "Close others" }).isDisabled()).toBe(false);
    await page.keyboard.press("Escape");
    await rowMenu.waitFor({ state: "detached" });
    expect(await sheet.isVisible()).toBe(true);

    await rows.first().locator(".mb-tabs__main").tap();
    await sheet.waitFor({ state: "detached" });
    expect(await title(page).textContent()).toBe("Welcome to Corvane");
  });

  it("back closes the quick switcher alone, then steps the tab back, then asks before leaving", async () => {
    const page = await openDemo();
    await page.getByRole("button", { name: "Open files and search" }).click();
    await openDrawer(page).locator('.ex__row[data-path="Books.md"]').click();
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

/** The page's session, reached through the automation hooks a driven browser gets. */
const SESSION = "window.__corvaneAutomation.appStore().getState().session";

/**
 * A stand-in for the Android shell, installed before the page's scripts: the
 * bridge global with its back-button interface, and `CorvaneAndroid` recording
 * each `moveToBack`.
 */
function installAndroidShell(): void {
  type BackHandler = (event: { canGoBack: boolean }) => void;
  const handlers: BackHandler[] = [];
  const record = { handlers, movedToBack: 0 };
  Object.assign(window, {
    androidShell: record,
    __CORVANE__: {
      invoke: async (command: string) => {
        if (command === "recent_vaults_list") return [];
        if (command === "config_read") return {};
        throw { code: "UNSUPPORTED", message: `${command} is not part of this stand-in` };
      },
      listen: async () => () => undefined,
      convertFileSrc: (path: string) => path,
      app: {
        onBackButton: async (handler: BackHandler) => {
          handlers.push(handler);
          return () => handlers.splice(handlers.indexOf(handler), 1);
        },
      },
    },
    CorvaneAndroid: {
      moveToBack: () => {
        record.movedToBack += 1;
      },
      setSystemBars: () => undefined,
    },
  });
}

declare global {
  interface Window {
    androidShell: { handlers: ((event: { canGoBack: boolean }) => void)[]; movedToBack: number };
  }
}

/** Presses the stand-in's system back button and waits until the page has answered it. */
async function pressSystemBack(page: Page): Promise<void> {
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        window.addEventListener("popstate", () => setTimeout(done, 100), { once: true });
        for (const handler of window.androidShell.handlers) handler({ canGoBack: true });
      }),
  );
}

const notice = (page: Page) => page.getByText("Press back again to exit");

describe("mobile shell on Android and at its limits", () => {
  it("the system back button closes layers, steps the tab back, then asks once before moving the app to the back", async () => {
    const context = await chrome.newContext({ ...PHONE, userAgent: ANDROID_UA });
    await context.addInitScript(installAndroidShell);
    const page = await context.newPage();
    await page.goto(appUrl());
    await page.getByText("Try the demo vault").click();
    await page.getByTestId("mobile-shell").waitFor();
    expect(await page.evaluate(() => [document.documentElement.dataset.platform, window.androidShell.handlers.length])).toEqual(["android", 1]);

    await page.getByRole("button", { name: "Open files and search" }).click();
    await openDrawer(page).locator('.ex__row[data-path="Books.md"]').click();
    await expect.poll(() => title(page).textContent()).toBe("Books");
    await page.getByRole("button", { name: "Open files and search" }).click();
    await openDrawer(page).waitFor();
    await pressSystemBack(page);
    await openDrawer(page).waitFor({ state: "detached" });
    expect(await title(page).textContent()).toBe("Books");

    await pressSystemBack(page);
    await expect.poll(() => title(page).textContent()).toBe("Welcome to Corvane");

    await pressSystemBack(page);
    await notice(page).waitFor();
    const shownAt = Date.now();
    await pressSystemBack(page);
    expect(await page.evaluate(() => window.androidShell.movedToBack)).toBe(1);
    // The page stays (the app is in the background), and the notice goes after its 2 s.
    expect(await page.getByTestId("mobile-shell").count()).toBe(1);
    await notice(page).waitFor({ state: "detached", timeout: 4000 });
    expect(Date.now() - shownAt).toBeGreaterThanOrEqual(1500);

    // Back in the app more than 2 s later: the first press asks again and stays.
    await pressSystemBack(page);
    await notice(page).waitFor();
    expect(await page.evaluate(() => window.androidShell.movedToBack)).toBe(1);
  });

  it("switching layouts closes the open drawer or sheet and leaves the workspace as it was", async () => {
    const page = await openDemo();
    const layers: { name: string; open: () => Promise<void>; shown: string }[] = [
      { name: "left drawer", open: () => page.getByRole("button", { name: "Open files and search" }).click(), shown: ".mb-drawer--left:not([hidden])" },
      { name: "right drawer", open: () => page.getByRole("button", { name: "Open backlinks and outline" }).click(), shown: ".mb-drawer--right:not([hidden])" },
      { name: "tab sheet", open: () => page.getByRole("button", { name: "1 open tab. Show tabs" }).click(), shown: '[data-testid="mobile-tab-sheet"]' },
      { name: "menu sheet", open: () => page.getByRole("button", { name: "Menu" }).click(), shown: '[data-testid="mobile-menu-sheet"]' },
    ];
    const layout = () => page.evaluate((session) => JSON.stringify(eval(session).workspace.getState()), SESSION);
    const before = await layout();
    for (const { name, open, shown } of layers) {
      await open();
      await page.locator(shown).waitFor();
      await page.setViewportSize({ width: 720, height: 844 });
      await page.locator(".sh-desktop").waitFor();
      await page.setViewportSize({ width: 390, height: 844 });
      await page.getByTestId("mobile-shell").waitFor();
      expect(await page.locator(shown).count(), name).toBe(0);
      expect(await page.evaluate(() => document.activeElement?.closest("[role=dialog]") ?? null), name).toBeNull();
    }
    expect(await layout()).toBe(before);
  });

  it("the menu sheet offers the ribbon's actions of modules that are on, also those hidden on the ribbon, and runs an entry after closing", async () => {
    const context = await chrome.newContext(PHONE);
    // The command palette's button is hidden on the desktop ribbon.
    await context.addInitScript(() => localStorage.setItem("corvane.config.ui", JSON.stringify({ ribbon: { hidden: false, hiddenActions: ["palette"] } })));
    const page = await context.newPage();
    await page.goto(appUrl());
    await page.getByText("Try the demo vault").click();
    await page.getByTestId("mobile-shell").waitFor();

    const sheet = page.getByTestId("mobile-menu-sheet");
    const entries = async (list: string) => {
      await page.getByRole("button", { name: "Menu" }).click();
      const texts = await sheet.getByRole("list", { name: list }).locator(".mb-menu__item").allTextContents();
      await page.keyboard.press("Escape");
      await sheet.waitFor({ state: "detached" });
      return texts;
    };
    const actions = await entries("Actions");
    expect(actions).toEqual(expect.arrayContaining(["New note", "Open quick switcher", "Open graph view", "Open command palette"]));
    expect(await entries("More")).toEqual(["Backlinks and outline", "Switch vault", "Settings"]);

    await page.evaluate((session) => eval(session).settings.update({ modules: { graph: false } }), SESSION);
    expect(await entries("Actions")).toEqual(actions.filter((label) => label !== "Open graph view"));

    await page.getByRole("button", { name: "Menu" }).click();
    await sheet.getByRole("button", { name: "Open command palette" }).click();
    await sheet.waitFor({ state: "detached" });
    await page.getByRole("dialog", { name: "Command palette" }).waitFor();
  });

  it("counts and lists up to the layout's 500 tabs, reading each distinct note once, with names drawn as text", async () => {
    const page = await openDemo();
    const hostile = ["<img src=x onerror=window.hit=1>", "\u202Eevil\u202C <b>bold"];
    const setTabs = (count: number) =>
      page.evaluate(
        ({ session, count, hostile }) => {
          const { workspace, vault } = eval(session);
          const notes: string[] = vault
            .allNotes()
            .map((note: { path: string }) => note.path)
            .slice(0, 12);
          const state = workspace.getState();
          const sidebarLeaves = state.left.tabs.length + state.right.tabs.length;
          const total = Math.min(count, 500 - sidebarLeaves);
          // A media tab in front: the pane reads no note of its own.
          const files = [`Media/${hostile[1]}.png`, `${hostile[0]}.md`];
          const leaves = Array.from({ length: total }, (_, index) => {
            const file = index < files.length ? files[index] : notes[index % notes.length];
            const view = { type: file.endsWith(".png") ? "media" : "markdown", state: { file } };
            return { id: `lf_t${index}`, view, history: [view], historyIndex: 0 };
          });
          const accepted = workspace.setState({ ...state, main: { type: "tabs", id: "tb_many", leaves, activeIndex: 0 }, activeLeafId: leaves[0].id });
          return { accepted, total, distinct: new Set(leaves.filter((leaf) => leaf.view.type === "markdown").map((leaf) => leaf.view.state.file)).size };
        },
        { session: SESSION, count, hostile },
      );

    for (const count of [120, 500]) {
      const { accepted, total, distinct } = await setTabs(count);
      expect(accepted, `${count} tabs`).toBe(true);
      const button = page.getByRole("button", { name: `${total} open tabs. Show tabs` });
      expect(await button.textContent()).toBe("99+");
      await expect.poll(() => title(page).textContent()).toBe(`${hostile[1]}.png`);
      await page.evaluate((session) => {
        const { vault } = eval(session);
        const reads: string[] = [];
        const read = vault.readNote.bind(vault);
        vault.readNote = (path: string) => {
          reads.push(path);
          return read(path);
        };
        (window as unknown as { reads: string[] }).reads = reads;
      }, SESSION);
      await button.click();
      const sheet = page.getByTestId("mobile-tab-sheet");
      await sheet.waitFor();
      expect(await sheet.locator(".mb-tabs__row").count()).toBe(total);
      await expect.poll(() => sheet.locator(".mb-tabs__snippet").count()).toBeGreaterThan(total / 2);
      const reads = await page.evaluate(() => (window as unknown as { reads: string[] }).reads);
      expect(reads.length, `${count} tabs: ${reads.join(", ")}`).toBe(distinct);
      expect(new Set(reads).size).toBe(distinct);

      const rows = sheet.locator(".mb-tabs__row");
      expect(await rows.nth(0).locator(".mb-tabs__name").textContent()).toBe(`${hostile[1]}.png`);
      expect(await rows.nth(0).locator(".mb-tabs__snippet").textContent()).toBe(`Media/${hostile[1]}.png`);
      expect(await rows.nth(1).locator(".mb-tabs__name").textContent()).toBe(hostile[0]);
      expect(await rows.nth(1).getByRole("button", { name: `Close ${hostile[0]}` }).count()).toBe(1);
      expect(await sheet.locator("img, b").count()).toBe(0);
      expect(await page.evaluate(() => (window as unknown as { hit?: number }).hit)).toBeUndefined();
      await page.keyboard.press("Escape");
      await sheet.waitFor({ state: "detached" });
    }
  });

  it("a single tab's menu can neither move nor close others, and a vertical move from the edge scrolls the pane", async () => {
    const page = await openDemo();
    await page.getByRole("button", { name: "1 open tab. Show tabs" }).click();
    const row = page.getByTestId("mobile-tab-sheet").locator(".mb-tabs__main");
    await row.click({ delay: 600 });
    const menu = page.getByRole("menu", { name: "Options for Welcome to Corvane" });
    await menu.waitFor();
    const disabled = await menu.getByRole("menuitem").evaluateAll((items) => items.map((item) => [item.textContent, (item as HTMLButtonElement).disabled || item.getAttribute("aria-disabled") === "true"]));
    expect(disabled).toEqual([
      ["Pin", false],
      ["Move up", true],
      ["Move down", true],
      ["Close others", true],
      ["Close tab", false],
    ]);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await page.getByTestId("mobile-tab-sheet").waitFor({ state: "detached" });

    const scroller = page.getByTestId("mobile-pane").locator(".cr-md-scroll").first();
    await scroller.waitFor();
    const cdp = await page.context().newCDPSession(page);
    await swipe(cdp, { x: 20, y: 700 }, 10, -400);
    await expect.poll(() => scroller.evaluate((element) => element.scrollTop)).toBeGreaterThan(100);
    expect(await openDrawer(page).count()).toBe(0);
  });
});
