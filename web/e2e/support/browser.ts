import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { appUrl, pageUrl } from "./urls";

/** Debian's Chromium; no test tool downloads a browser. */
export const CHROMIUM_PATH = "/usr/bin/chromium";

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** One running Chromium with its own fresh profile. */
export interface TestBrowser {
  context: BrowserContext;
  /** The first tab. */
  page: Page;
  /** Console errors and uncaught page errors seen so far, for assertions. */
  errors: string[];
  /** Closes the browser and deletes its profile. */
  close(): Promise<void>;
}

/**
 * Starts Chromium headless with a fresh user-data folder. Storage (IndexedDB,
 * local storage) lives as long as the browser, so reloads and new tabs of one
 * `TestBrowser` see the same data and two browsers never share any.
 *
 *   const browser = await launchBrowser();
 *   await browser.page.goto(pageUrl("platform"));
 *   ...
 *   await browser.close();
 */
export async function launchBrowser(): Promise<TestBrowser> {
  const profile = await mkdtemp(join(tmpdir(), "corvane-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const errors: string[] = [];
  const watch = (tab: Page) => {
    tab.on("pageerror", (error) => errors.push(String(error)));
    tab.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
  };
  watch(page);
  context.on("page", watch);
  return {
    context,
    page,
    errors,
    async close() {
      await context.close().catch(() => undefined);
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** Waits until a test page has set `document.body.dataset.ready`. */
export async function waitForReady(page: Page): Promise<void> {
  await page.waitForFunction(() => document.body?.dataset.ready === "true");
}

/** What `useTestPage` may set up on the browser before the page loads. */
export interface TestPageOptions {
  /** Browser permissions the page's tests need, such as "clipboard-read". */
  permissions?: string[];
}

/**
 * Opens the test page `name` in one browser for all the tests of a file: it
 * is ready before the first test, its page errors are cleared before each,
 * and the browser closes after the last. `onOpened` receives the browser.
 */
export function useTestPage(name: string, onOpened: (browser: TestBrowser) => void, options: TestPageOptions = {}): void {
  let browser: TestBrowser | null = null;
  beforeAll(async () => {
    browser = await launchBrowser();
    if (options.permissions) await browser.context.grantPermissions(options.permissions);
    await browser.page.goto(pageUrl(name));
    await waitForReady(browser.page);
    onOpened(browser);
  });
  afterAll(async () => {
    await browser?.close();
  });
  beforeEach(() => {
    if (browser) browser.errors.length = 0;
  });
}

/** One Chromium for the app's tests of a file, with contexts that end with their test. */
export interface AppBrowser {
  /** A fresh context (its own storage), closed after the running test. */
  newContext(options?: BrowserContextOptions): Promise<BrowserContext>;
}

/** Starts Chromium before a file's first test (the built app must exist) and closes it after the last. */
export function useAppBrowser(): AppBrowser {
  let browser: Browser | null = null;
  let opened: BrowserContext[] = [];
  beforeAll(async () => {
    if (!appUrl()) throw new Error("web/app/dist is not built: run ./scripts/build first");
    browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: ["--no-sandbox", "--disable-gpu"] });
  });
  afterAll(async () => {
    await browser?.close();
  });
  afterEach(async () => {
    const closing = opened;
    opened = [];
    await Promise.all(closing.map((context) => context.close()));
  });
  return {
    async newContext(options = {}) {
      if (browser === null) throw new Error("the browser is not running yet");
      const context = await browser.newContext(options);
      opened.push(context);
      return context;
    },
  };
}
