// The canvas view's pointer input in Chromium over a memory vault: the wheel's
// zoom and pan, clicks in a selection, touch pans, marquees, long presses and
// pinches sent as raw touch events, a move while the file changes underneath,
// presses in a card's text area, and the menu's Cut when the clipboard refuses.
import { chromium, type Browser, type BrowserContext, type CDPSession, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { CHROMIUM_PATH } from "./support/browser";
import { pageUrl } from "./support/urls";

const BOARD = JSON.stringify({
  nodes: [
    { id: "a", type: "text", text: "A", x: 0, y: 0, width: 200, height: 100 },
    { id: "b", type: "text", text: "B", x: 300, y: 0, width: 200, height: 100 },
    { id: "c", type: "text", text: "C", x: 0, y: 200, width: 200, height: 100 },
  ],
  edges: [],
}, null, "\t");
/** The view every test starts from: world (0, 0) at (100, 100) of the surface, zoom 1. */
const START_VIEW = { x: 100, y: 100, zoom: 1 };

let browser: Browser;
let context: BrowserContext | null = null;

beforeAll(async () => {
  browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: ["--no-sandbox", "--disable-gpu"] });
});

afterAll(async () => {
  await browser.close();
});

afterEach(async () => {
  await context?.close();
  context = null;
});

async function openBoard(options: { touch?: boolean; text?: string } = {}): Promise<{ page: Page; cdp: CDPSession }> {
  context = await browser.newContext({ viewport: { width: 1100, height: 800 }, hasTouch: options.touch === true });
  const page = await context.newPage();
  await page.goto(pageUrl("canvas"));
  await page.waitForSelector("body[data-ready=true]");
  await page.evaluate(([text, view]) => window.mountCanvas({ "Board.canvas": text as string }, "Board.canvas", { view }), [options.text ?? BOARD, START_VIEW] as const);
  await page.locator(".cv-node").first().waitFor();
  const cdp = await context.newCDPSession(page);
  return { page, cdp };
}

/** The viewport as the world layer's transform shows it. */
async function viewport(page: Page): Promise<{ x: number; y: number; zoom: number }> {
  const transform = await page.locator(".cv-world").evaluate((element) => (element as HTMLElement).style.transform);
  const [x, y, zoom] = transform.match(/-?[\d.]+(?:e-?\d+)?/g)!.map(Number);
  return { x: x!, y: y!, zoom: zoom! };
}

async function surfacePoint(page: Page, x: number, y: number): Promise<{ x: number; y: number }> {
  const box = (await page.locator(".cv-surface").boundingBox())!;
  return { x: box.x + x, y: box.y + y };
}

const selected = (page: Page) => page.locator(".cv-node[data-selected=true]").evaluateAll((cards) => cards.map((card) => (card as HTMLElement).dataset.nodeId));
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function touch(cdp: CDPSession, type: "touchStart" | "touchMove" | "touchEnd", points: { x: number; y: number; id?: number }[]): Promise<void> {
  await cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
}

async function touchDrag(cdp: CDPSession, from: { x: number; y: number }, dx: number, dy: number): Promise<void> {
  await touch(cdp, "touchStart", [from]);
  for (let step = 1; step <= 6; step += 1) await touch(cdp, "touchMove", [{ x: from.x + (dx * step) / 6, y: from.y + (dy * step) / 6 }]);
  await touch(cdp, "touchEnd", []);
}

describe("the canvas pointer input", () => {
  it("zooms by a wheel notch and a touchpad pinch around the pointer, and pans by a touchpad scroll", async () => {
    const { page } = await openBoard();
    const at = await surfacePoint(page, 400, 300);
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel(0, 100);
    await expect.poll(async () => (await viewport(page)).zoom).toBeCloseTo(Math.exp(-0.22), 6);
    // The world point under the pointer stays there.
    const after = await viewport(page);
    expect((400 - after.x) / after.zoom).toBeCloseTo(300, 2);

    await page.mouse.wheel(0, 7.5);
    await expect.poll(async () => (await viewport(page)).y).toBeCloseTo(after.y - 7.5, 4);
    expect((await viewport(page)).zoom).toBeCloseTo(after.zoom, 9);

    const before = (await viewport(page)).zoom;
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, 10);
    await page.keyboard.up("Control");
    await expect.poll(async () => (await viewport(page)).zoom / before).toBeCloseTo(Math.exp(-0.1), 6);
  });

  it("keeps only the clicked card of a selection, and starts no gesture from a press in a card's text area", async () => {
    const { page } = await openBoard();
    await page.locator(".cv-surface").focus();
    await page.keyboard.press("Control+a");
    expect(await selected(page)).toEqual(["a", "b", "c"]);
    await page.locator('.cv-node[data-node-id="b"]').click();
    expect(await selected(page)).toEqual(["b"]);

    await page.locator('.cv-node[data-node-id="a"]').dblclick();
    const editor = page.locator(".cv-editor");
    await editor.waitFor();
    const box = (await editor.boundingBox())!;
    const before = await page.locator('.cv-node[data-node-id="a"]').boundingBox();
    await page.mouse.move(box.x + 20, box.y + 20);
    await page.mouse.down();
    await page.mouse.move(box.x + 120, box.y + 80, { steps: 5 });
    await page.mouse.up();
    expect(await page.locator('.cv-node[data-node-id="a"]').boundingBox()).toEqual(before);
    expect(await page.locator(".cv-surface").getAttribute("data-gesture")).toBeNull();
    expect(await viewport(page)).toEqual(START_VIEW);
  });

  it("answers the next click after a press whose release never came, and leaves a clicked card selected", async () => {
    const { page } = await openBoard();
    // A mouse press on "c" whose release is lost, as when the button is let go outside the window.
    const c = (await page.locator('.cv-node[data-node-id="c"]').boundingBox())!;
    await page.evaluate(([x, y]) => {
      document.querySelector('.cv-node[data-node-id="c"]')!.dispatchEvent(new PointerEvent("pointerdown", {
        pointerId: 1, pointerType: "mouse", isPrimary: true, button: 0, buttons: 1, clientX: x, clientY: y, bubbles: true,
      }));
    }, [c.x + 20, c.y + 20] as const);
    expect(await selected(page)).toEqual(["c"]);
    await page.locator('.cv-node[data-node-id="a"]').click();
    expect(await selected(page)).toEqual(["a"]);
    expect(await page.evaluate(() => document.activeElement?.closest(".cv-root") !== null)).toBe(true);
    expect(await viewport(page)).toEqual(START_VIEW);
  });

  it("pans by a touch drag on empty space, and draws a marquee there in the select mode", async () => {
    const { page, cdp } = await openBoard({ touch: true });
    const empty = await surfacePoint(page, 800, 600);
    await touchDrag(cdp, empty, -60, -40);
    await expect.poll(() => viewport(page)).toEqual({ x: 40, y: 60, zoom: 1 });
    expect(await page.locator(".cv-root").getAttribute("data-coarse")).toBe("true");

    await page.getByRole("button", { name: "Select by dragging" }).click();
    // From below and right of "c" and "a" up to their middle: both are hit.
    const from = await surfacePoint(page, 40 + 300, 60 + 400);
    await touchDrag(cdp, from, -200, -380);
    await expect.poll(() => selected(page)).toEqual(["a", "c"]);
    expect(await viewport(page)).toEqual({ x: 40, y: 60, zoom: 1 });
  });

  it("opens the card menu on a 520 ms long press and ignores the browser's menu that follows", async () => {
    const { page, cdp } = await openBoard({ touch: true });
    const card = await surfacePoint(page, 100 + 100, 100 + 50);
    await touch(cdp, "touchStart", [card]);
    await sleep(400);
    expect(await page.getByRole("menu").count()).toBe(0);
    await sleep(250);
    await page.getByRole("menuitem", { name: "Delete" }).waitFor();
    await touch(cdp, "touchEnd", []);
    expect(await selected(page)).toEqual(["a"]);
    // The browser's own menu arriving within 700 ms over empty space changes nothing.
    const empty = await surfacePoint(page, 800, 600);
    await page.evaluate(({ x, y }) => {
      document.querySelector(".cv-surface")!.dispatchEvent(new MouseEvent("contextmenu", { clientX: x, clientY: y, bubbles: true, cancelable: true }));
    }, empty);
    await sleep(100);
    expect(await page.getByRole("menuitem", { name: "Select all" }).count()).toBe(0);
    expect(await page.getByRole("menuitem", { name: "Delete" }).count()).toBe(1);
  });

  it("zooms by a pinch around the fingers' middle", async () => {
    const { page, cdp } = await openBoard({ touch: true });
    const middle = await surfacePoint(page, 600, 400);
    const fingers = (spread: number) => [{ x: middle.x - spread, y: middle.y, id: 0 }, { x: middle.x + spread, y: middle.y, id: 1 }];
    await touch(cdp, "touchStart", fingers(50));
    for (let spread = 60; spread <= 100; spread += 10) await touch(cdp, "touchMove", fingers(spread));
    await touch(cdp, "touchEnd", []);
    const view = await viewport(page);
    expect(view.zoom).toBeCloseTo(2, 6);
    expect((600 - view.x) / view.zoom).toBeCloseTo(500, 4);
  });

  it("commits no move when the file changed on disk during it", async () => {
    const { page } = await openBoard();
    const start = await surfacePoint(page, 100 + 100, 100 + 50);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 50, start.y + 30, { steps: 5 });
    const outside = BOARD.replace('"text": "B"', '"text": "B outside"');
    await page.evaluate((text) => window.writeOutside("Board.canvas", text), outside);
    await page.locator('.cv-node[data-node-id="b"]', { hasText: "B outside" }).waitFor();
    await page.mouse.move(start.x + 80, start.y + 60, { steps: 3 });
    await page.mouse.up();
    await sleep(900);
    expect(await page.evaluate(() => window.readText("Board.canvas"))).toBe(outside);
    const a = (await page.locator('.cv-node[data-node-id="a"]').boundingBox())!;
    expect([a.x, a.y]).toEqual([start.x - 100, start.y - 50]);
  });

  it("deletes nothing when the menu's Cut cannot write the clipboard", async () => {
    const { page } = await openBoard();
    await page.evaluate(() => {
      Object.defineProperty(navigator, "clipboard", { value: { writeText: () => Promise.reject(new Error("refused")) }, configurable: true });
    });
    await page.locator('.cv-node[data-node-id="a"]').click({ button: "right" });
    await page.getByRole("menuitem", { name: "Cut" }).click();
    await sleep(900);
    expect(await page.locator(".cv-node").count()).toBe(3);
    expect(JSON.parse(await page.evaluate(() => window.readText("Board.canvas"))).nodes).toHaveLength(3);
  });
});

declare global {
  interface Window {
    mountCanvas(files: Record<string, string>, file: string, state?: Record<string, unknown>): Promise<void>;
    writeOutside(path: string, text: string): Promise<void>;
    readText(path: string): Promise<string>;
  }
}
