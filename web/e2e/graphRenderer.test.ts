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

async function freshPage(options: { deviceScaleFactor?: number } = {}): Promise<Page> {
  const page = options.deviceScaleFactor
    ? await (await browser.context.browser()!.newContext({ deviceScaleFactor: options.deviceScaleFactor })).newPage()
    : await browser.context.newPage();
  await page.goto(pageUrl("graph"));
  await waitForReady(page);
  return page;
}

/** Makes a renderer on the page's canvas as `window.renderer`, with `count` nodes, and records its events in `window.events`. */
async function withRenderer(page: Page, count: number, options: Record<string, unknown> = {}, firstLabel?: string): Promise<void> {
  await page.evaluate(
    ({ count, options, firstLabel }) => {
      const canvas = document.getElementById("graph") as HTMLCanvasElement;
      const renderer = new window.corvaneGraph.GraphRenderer(canvas, options);
      const events: string[] = [];
      for (const name of ["select", "open"] as const) renderer.on(name, (event) => events.push(`${name}:${event.id ?? "none"}`));
      Object.assign(window, { renderer, events });
      renderer.setData(window.makeGraph(count, firstLabel));
    },
    { count, options, firstLabel },
  );
}

const frames = (page: Page, count = 3) =>
  page.evaluate((count) => new Promise<void>((done) => {
    let left = count;
    const next = () => (--left <= 0 ? done() : requestAnimationFrame(next));
    requestAnimationFrame(next);
  }), count);

type RendererHandle = { getTransform(): { x: number; y: number; k: number }; simulation: { nodes: { x: number; y: number }[]; alpha: number; active: boolean } };

/** The first node's position on the page. */
async function firstNodeOnPage(page: Page): Promise<{ x: number; y: number }> {
  return page.evaluate(() => {
    const renderer = (window as unknown as { renderer: RendererHandle }).renderer;
    const { x, y, k } = renderer.getTransform();
    const node = renderer.simulation.nodes[0];
    const rect = document.getElementById("graph")!.getBoundingClientRect();
    return { x: rect.left + node.x * k + x, y: rect.top + node.y * k + y };
  });
}

const zoomOf = (page: Page) => page.evaluate(() => (window as unknown as { renderer: RendererHandle }).renderer.getTransform().k);

describe("GraphRenderer in Chromium", () => {
  it("cuts a long label to 31 characters and an ellipsis", async () => {
    const page = await freshPage();
    await page.evaluate(() => {
      const drawn: string[] = [];
      const original = CanvasRenderingContext2D.prototype.fillText;
      CanvasRenderingContext2D.prototype.fillText = function (text: string, x: number, y: number) {
        drawn.push(text);
        return original.call(this, text, x, y);
      };
      Object.assign(window, { drawn });
    });
    const label = "A forty character label for the graph!!";
    expect(label.length + 1).toBe(40);
    await withRenderer(page, 1, { labelThreshold: 0.2, reducedMotion: true }, `${label}x`);
    await frames(page, 4);
    const drawn = await page.evaluate(() => (window as unknown as { drawn: string[] }).drawn);
    expect(drawn).toContain(`${[...`${label}x`].slice(0, 31).join("")}…`);
    await page.close();
  });

  it("fits at most at 2 in the same frame with reduced motion, and keeps wheel zoom within bounds", async () => {
    const page = await freshPage();
    await withRenderer(page, 1, { reducedMotion: true });
    await page.evaluate(() => (window as unknown as { renderer: { fit(): void } }).renderer.fit());
    expect(await zoomOf(page)).toBe(2);
    await page.mouse.move(400, 300);
    for (let step = 0; step < 30; step += 1) await page.mouse.wheel(0, -400);
    expect(await zoomOf(page)).toBe(8);
    for (let step = 0; step < 60; step += 1) await page.mouse.wheel(0, 800);
    expect(await zoomOf(page)).toBeCloseTo(0.03, 6);
    await page.close();
  });

  it("selects on a click, opens on a double click, zooms in on a double click on empty space", async () => {
    const page = await freshPage();
    await withRenderer(page, 3, { reducedMotion: true });
    for (let round = 0; round < 200; round += 1) {
      if (!(await page.evaluate(() => (window as unknown as { renderer: RendererHandle }).renderer.simulation.active))) break;
      await frames(page, 5);
    }
    const node = await firstNodeOnPage(page);
    await page.mouse.click(node.x, node.y);
    await page.waitForTimeout(400);
    await page.mouse.dblclick(node.x, node.y);
    const events = await page.evaluate(() => (window as unknown as { events: string[] }).events);
    expect(events).toEqual(["select:n00000.md", "select:n00000.md", "open:n00000.md"]);
    const before = await zoomOf(page);
    await page.mouse.dblclick(30, 30);
    expect(await zoomOf(page)).toBeCloseTo(Math.min(8, before * 2), 6);
    await page.close();
  });

  it("holds a large layout still while it is panned and resumes after", async () => {
    const page = await freshPage();
    await withRenderer(page, 2_000);
    await frames(page, 2);
    const alpha = () => page.evaluate(() => (window as unknown as { renderer: RendererHandle }).renderer.simulation.alpha);
    await page.mouse.move(5, 5);
    await page.mouse.down();
    await page.mouse.move(60, 60, { steps: 4 });
    const held = await alpha();
    await frames(page, 6);
    await page.mouse.move(80, 90, { steps: 2 });
    await frames(page, 6);
    expect(await alpha()).toBe(held);
    await page.mouse.up();
    await page.waitForTimeout(300);
    await frames(page, 10);
    expect(await alpha()).toBeLessThan(held);
    await page.close();
  });

  it("logs a throwing listener and still calls the next", async () => {
    const page = await freshPage();
    const logged: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "error") logged.push(message.text());
    });
    await withRenderer(page, 1, { reducedMotion: true });
    await page.evaluate(() => {
      const renderer = (window as unknown as { renderer: { on(name: string, listener: () => void): void } }).renderer;
      renderer.on("select", () => {
        throw new Error("boom");
      });
      renderer.on("select", () => (window as unknown as { events: string[] }).events.push("after"));
    });
    await page.mouse.click(20, 20);
    await page.waitForTimeout(100);
    expect(logged.some((text) => text.includes('[corvane/graph] "select" listener threw'))).toBe(true);
    expect(await page.evaluate(() => (window as unknown as { events: string[] }).events)).toEqual(["select:none", "after"]);
    await page.close();
  });

  it("redraws in the new theme's node colour and doubles the backing store at scale 2", async () => {
    const page = await freshPage();
    await withRenderer(page, 1, { reducedMotion: true });
    await frames(page, 3);
    const node = await firstNodeOnPage(page);
    const pixel = () =>
      page.evaluate(({ x, y }) => {
        const canvas = document.getElementById("graph") as HTMLCanvasElement;
        const rect = canvas.getBoundingClientRect();
        const ratio = canvas.width / rect.width;
        return [...canvas.getContext("2d")!.getImageData(Math.round((x - rect.left) * ratio), Math.round((y - rect.top) * ratio), 1, 1).data];
      }, node);
    const dark = await pixel();

    // A lone node is drawn in the node colour mixed two fifths of the way to the text colour.
    const expected = () =>
      page.evaluate(() => {
        const style = getComputedStyle(document.getElementById("graph")!);
        const mixed = window.corvaneGraph.mixColors(style.getPropertyValue("--cr-graph-node").trim(), style.getPropertyValue("--cr-text").trim(), 0.4);
        return window.corvaneGraph.parseColor(mixed);
      });
    const near = (seen: number[], want: { r: number; g: number; b: number } | null) =>
      want !== null && Math.abs(seen[0] - want.r) <= 2 && Math.abs(seen[1] - want.g) <= 2 && Math.abs(seen[2] - want.b) <= 2;
    expect(near(dark, await expected())).toBe(true);
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", document.documentElement.dataset.theme === "light" ? "dark" : "light"));
    await frames(page, 3);
    const flipped = await pixel();
    expect(flipped).not.toEqual(dark);
    expect(near(flipped, await expected()), JSON.stringify({ dark, flipped })).toBe(true);
    await page.close();

    const sharp = await freshPage({ deviceScaleFactor: 2 });
    await withRenderer(sharp, 1, { reducedMotion: true });
    await frames(sharp, 2);
    expect(await sharp.evaluate(() => [document.getElementById("graph")!.getBoundingClientRect().width, (document.getElementById("graph") as HTMLCanvasElement).width])).toEqual([800, 1600]);
    await sharp.close();
  });
});
