// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { yieldToEventLoop } from "../src/concurrency";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("yielding in a page", () => {
  it("comes back through a message the page posts to itself, every yield once and in order", async () => {
    const posted = vi.spyOn(window, "postMessage");
    const order: number[] = [];
    const yields = Array.from({ length: 50 }, (_, index) => yieldToEventLoop().then(() => order.push(index)));
    // Messages of others neither end a yield nor are taken for one.
    window.postMessage({ kind: "someone else's" }, "*");
    await Promise.all(yields);
    expect(order).toEqual(Array.from({ length: 50 }, (_, index) => index));
    expect(posted.mock.calls.filter(([message]) => message === "corvane:yield")).toHaveLength(50);
  });

  it("lets an event queued before it run first", async () => {
    const seen: string[] = [];
    window.addEventListener("message", (event) => {
      if (event.data === "click") seen.push("event");
    });
    window.postMessage("click", "*");
    await yieldToEventLoop();
    seen.push("after the yield");
    expect(seen).toEqual(["event", "after the yield"]);
  });
});
