// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { ToastHost, currentToasts, notices, showToast } from "../src/index";
import { render, type Mounted } from "./render";

const drawn = () => [...document.querySelectorAll(".cr-toast .cr-toast__message")].map((node) => node.textContent);
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const show = (...args: Parameters<typeof showToast>) => {
  let id = "";
  act(() => {
    id = showToast(...args);
  });
  return id;
};
// React's mouse enter and leave listen for mouseover and mouseout.
const pointer = (type: "mouseover" | "mouseout", target: Element) =>
  act(() => {
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, relatedTarget: document.body }));
  });

let host: Mounted;
beforeEach(() => {
  vi.useFakeTimers();
  host = render(<ToastHost />);
});
afterEach(() => {
  act(() => showToast.dismiss());
  host.unmount();
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe("notices", () => {
  it("replaces a notice of the same id in place, and counts ids from toast-", () => {
    const first = show("Saving…", { id: "save" });
    show("Other");
    show("Saved", { id: "save", kind: "success" });
    expect(first).toBe("save");
    expect(drawn()).toEqual(["Saved", "Other"]);
    expect(currentToasts()[1]!.id).toMatch(/^toast-\d+$/);
    expect(document.querySelector(".cr-toast")!.getAttribute("data-kind")).toBe("success");
    expect(notices.show("via notices")).toMatch(/^toast-/);
  });

  it("draws the newest four; a hidden one's timer waits until it is drawn again", () => {
    show("one", { durationMs: 1000 });
    advance(600);
    show("two", { durationMs: 10_000 });
    show("three", { durationMs: 10_000 });
    show("four", { durationMs: 10_000 });
    show("five", { durationMs: 10_000 });
    expect(drawn()).toEqual(["two", "three", "four", "five"]);
    advance(5000);
    expect(currentToasts().map((t) => t.message)).toContain("one");
    act(() => showToast.dismiss(currentToasts().find((t) => t.message === "five")!.id));
    expect(drawn()).toEqual(["one", "two", "three", "four"]);
    advance(999);
    expect(drawn()).toContain("one");
    advance(1);
    expect(drawn()).not.toContain("one");
  });

  it("keeps a hovered error notice and restarts its whole time on leaving", () => {
    show("Could not move: denied", { kind: "error" });
    const toast = document.querySelector(".cr-toast")!;
    expect(toast.getAttribute("role")).toBe("alert");
    advance(3000);
    pointer("mouseover", toast);
    advance(20_000);
    expect(drawn()).toEqual(["Could not move: denied"]);
    pointer("mouseout", toast);
    advance(7999);
    expect(drawn()).toEqual(["Could not move: denied"]);
    advance(1);
    expect(drawn()).toEqual([]);
  });

  it("runs an action once and goes away", () => {
    const run = vi.fn();
    show("Moved to trash", { action: { label: "Undo", run }, durationMs: 0 });
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Undo")!;
    act(() => {
      button.click();
      button.click();
    });
    expect(run).toHaveBeenCalledTimes(1);
    expect(drawn()).toEqual([]);
  });

  it("keeps a notice without a duration and draws markup as text", () => {
    show("<b>bold</b> name", { durationMs: 0 });
    advance(60_000);
    expect(drawn()).toEqual(["<b>bold</b> name"]);
    expect(document.querySelector(".cr-toast b")).toBeNull();
    const dismiss = document.querySelector<HTMLButtonElement>('button[aria-label="Dismiss notification"]')!;
    act(() => dismiss.click());
    expect(drawn()).toEqual([]);
  });
});
