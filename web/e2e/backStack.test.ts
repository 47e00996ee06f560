import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, waitForReady, type TestBrowser } from "./support/browser";
import { pageUrl } from "./support/urls";

let browser: TestBrowser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser.close();
});

/** A fresh tab on the test page, with its own history. */
async function freshPage(): Promise<Page> {
  const page = await browser.context.newPage();
  await page.goto(pageUrl("backStack"));
  await waitForReady(page);
  return page;
}

async function openPage(): Promise<Page> {
  const page = await freshPage();
  // The root rules: no tab history, stay on the page.
  await page.evaluate(() => {
    window.corvaneUi.installBackStack({
      goBack: () => {
        window.backLog.push("goBack");
        return false;
      },
      onRootBack: () => {
        window.backLog.push("root");
        return "stay";
      },
    });
  });
  return page;
}

/** Presses the browser's back and waits until the stack has answered the pop. */
async function pressBack(page: Page): Promise<void> {
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        window.addEventListener("popstate", () => setTimeout(done, 50), { once: true });
        history.back();
      }),
  );
}

const state = (page: Page) => page.evaluate(() => ({ state: history.state as unknown, length: history.length, log: [...window.backLog] }));

describe("back stack over Chromium's history", () => {
  it("back closes the newest layer first, then reaches the root rules", async () => {
    const page = await openPage();
    await page.evaluate(() => {
      window.corvaneUi.pushBackHandler(() => window.backLog.push("close A"));
      window.corvaneUi.pushBackHandler(() => window.backLog.push("close B"));
    });
    await pressBack(page);
    await pressBack(page);
    expect((await state(page)).log).toEqual(["close B", "close A"]);
    await pressBack(page);
    const after = await state(page);
    expect(after.log).toEqual(["close B", "close A", "goBack", "root"]);
    expect(after.state).toEqual({ crRoot: true });
  });

  it("an overlay closed by a click leaves no stale entry", async () => {
    const page = await openPage();
    await page.evaluate(() => {
      window.corvaneUi.pushBackHandler(() => window.backLog.push("close A"));
      const remove = window.corvaneUi.pushBackHandler(() => window.backLog.push("close B"));
      remove(); // closed by a click
      remove(); // a second call does nothing
    });
    // Let the remover's own history step arrive.
    await page.waitForFunction(() => (history.state as { crBack?: number } | null)?.crBack !== undefined);
    await page.waitForTimeout(100);
    const settled = await state(page);
    expect(settled.log).toEqual([]);
    await pressBack(page);
    expect((await state(page)).log).toEqual(["close A"]);
  });

  it("a handler pushed before install is never called", async () => {
    const page = await freshPage();
    const lengthBefore = await page.evaluate(() => history.length);
    await page.evaluate(() => {
      const remove = window.corvaneUi.pushBackHandler(() => window.backLog.push("early"));
      remove();
      window.corvaneUi.installBackStack({ goBack: () => false, onRootBack: () => "stay" });
    });
    expect(await page.evaluate(() => history.length)).toBe(lengthBefore + 1);
    await pressBack(page);
    expect((await state(page)).log).toEqual([]);
  });

  it("an Escape handler that prevents the default keeps the layer's entry", async () => {
    const page = await openPage();
    await page.evaluate(() => {
      let escapes = 0;
      document.addEventListener("keydown", (event) => {
        if (event.key === "Escape" && escapes++ === 0) {
          window.backLog.push("escape handled");
          event.preventDefault();
        }
      });
      window.corvaneUi.pushBackHandler(() => window.backLog.push("close A"));
    });
    const id = ((await state(page)).state as { crBack: number }).crBack;
    await pressBack(page);
    const kept = await state(page);
    expect(kept.log).toEqual(["escape handled"]);
    expect(kept.state).toEqual({ crBack: id });
    await pressBack(page);
    expect((await state(page)).log).toEqual(["escape handled", "close A"]);
  });

  it("an Escape handler that closes its layer itself consumes the entry", async () => {
    const page = await openPage();
    await page.evaluate(() => {
      window.corvaneUi.pushBackHandler(() => window.backLog.push("close A"));
      const remove = window.corvaneUi.pushBackHandler(() => window.backLog.push("close B"));
      document.addEventListener("keydown", (event) => {
        if (event.key !== "Escape" || window.backLog.includes("B by escape")) return;
        window.backLog.push("B by escape");
        event.preventDefault();
        remove();
      });
    });
    await pressBack(page);
    await pressBack(page);
    expect((await state(page)).log).toEqual(["B by escape", "close A"]);
  });

  it("requestLeave runs the exit action once the root says exit", async () => {
    const page = await freshPage();
    await page.evaluate(() => {
      window.corvaneUi.installBackStack({ goBack: () => false, onRootBack: () => "exit" });
      window.corvaneUi.pushBackHandler(() => window.backLog.push("close A"));
    });
    await page.evaluate(
      () =>
        new Promise<void>((done) => {
          window.addEventListener("popstate", () => setTimeout(done, 50), { once: true });
          window.corvaneUi.requestLeave(() => window.backLog.push("exit"));
        }),
    );
    expect((await state(page)).log).toEqual(["close A"]);
    await page.evaluate(
      () =>
        new Promise<void>((done) => {
          window.addEventListener("popstate", () => setTimeout(done, 50), { once: true });
          window.corvaneUi.requestLeave(() => window.backLog.push("exit"));
        }),
    );
    expect((await state(page)).log).toEqual(["close A", "exit"]);
    // The page is still there after leaving (an app in the background): the next press reaches the root again.
    await page.evaluate(
      () =>
        new Promise<void>((done) => {
          window.addEventListener("popstate", () => setTimeout(done, 50), { once: true });
          window.corvaneUi.requestLeave(() => window.backLog.push("exit"));
        }),
    );
    expect((await state(page)).log).toEqual(["close A", "exit", "exit"]);
  });
});
