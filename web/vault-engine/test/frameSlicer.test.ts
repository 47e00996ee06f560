import { afterEach, describe, expect, it, vi } from "vitest";
import { FrameSlicer } from "../src/frameSlicer";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** A page whose frames come only when the test draws them. */
function stubPage(visibility: "visible" | "hidden") {
  const waiting: (() => void)[] = [];
  vi.stubGlobal("window", globalThis);
  vi.stubGlobal("document", { visibilityState: visibility });
  vi.stubGlobal("requestAnimationFrame", (callback: () => void) => waiting.push(callback));
  return {
    requested: () => waiting.length,
    draw() {
      for (const callback of waiting.splice(0)) callback();
    },
  };
}

/** A slicer whose every slice is used up. */
const spentSlicer = () => {
  let now = 0;
  return new FrameSlicer(() => (now += 10));
};

afterEach(() => vi.unstubAllGlobals());

describe("FrameSlicer", () => {
  it("waits for the page to draw once the work has kept it from drawing, and only then", async () => {
    const page = stubPage("visible");
    const slicer = spentSlicer();
    // Just after a frame: a plain yield.
    await slicer.maybeYield();
    await sleep(40);
    let resumed = false;
    const waiting = slicer.maybeYield().then(() => (resumed = true));
    await sleep(20);
    expect(resumed).toBe(false);
    page.draw();
    await waiting;
    expect(resumed).toBe(true);
    // The frame just drawn lets the next slice yield without waiting.
    page.draw();
    const started = performance.now();
    await slicer.maybeYield();
    expect(performance.now() - started).toBeLessThan(20);
  });

  it("goes on when no frame comes (a page drawing nothing) and never asks a hidden page for one", async () => {
    stubPage("visible");
    const slicer = spentSlicer();
    await slicer.maybeYield();
    await sleep(40);
    const started = performance.now();
    await slicer.maybeYield();
    expect(performance.now() - started).toBeGreaterThanOrEqual(90);
    vi.unstubAllGlobals();
    const hidden = stubPage("hidden");
    await sleep(40);
    await spentSlicer().maybeYield();
    expect(hidden.requested()).toBe(0);
  });
});
