// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { createHoverPreview, HOVER_HIDE_DELAY_MS, HOVER_SHOW_DELAY_MS } from "../src/markdownView";

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

function preview(enabled = true) {
  const vault = {
    resolveLink: () => ({ path: "Other.md", exists: true, category: "note" }),
    getResourceUrl: (path: string) => path,
    readNote: () => Promise.resolve({ content: "# Other\n<b>text</b>" }),
  };
  return createHoverPreview(
    () => enabled,
    () => "Note.md",
    () => ({ vault, handlers: { openLink: () => undefined, openExternal: () => undefined } }),
  );
}

const box = () => document.querySelector(".cr-hover-preview");

it("shows the linked note after the delay, keeps it while the pointer is over it, and hides it after leaving", async () => {
  vi.useFakeTimers();
  const anchor = document.body.appendChild(document.createElement("a"));
  const hover = preview();
  hover.show(anchor, { target: "Other" });
  vi.advanceTimersByTime(HOVER_SHOW_DELAY_MS - 1);
  expect(box()).toBeNull();
  vi.advanceTimersByTime(1);
  expect(box()?.getAttribute("role")).toBe("tooltip");
  await vi.waitFor(() => expect(box()?.querySelector(".cr-embed-content")?.textContent).toContain("Other"));
  expect(box()?.querySelector("b")).toBeNull();

  hover.hide();
  box()!.dispatchEvent(new Event("pointerenter"));
  vi.advanceTimersByTime(HOVER_HIDE_DELAY_MS * 2);
  expect(box()).not.toBeNull();
  box()!.dispatchEvent(new Event("pointerleave"));
  vi.advanceTimersByTime(HOVER_HIDE_DELAY_MS);
  expect(box()).toBeNull();
  hover.dispose();
});

it("shows nothing for an anchor that left the page, when disabled, or after dispose", () => {
  vi.useFakeTimers();
  const anchor = document.body.appendChild(document.createElement("a"));
  const hover = preview();
  hover.show(anchor, { target: "Other" });
  anchor.remove();
  vi.advanceTimersByTime(HOVER_SHOW_DELAY_MS);
  expect(box()).toBeNull();
  const off = preview(false);
  off.show(document.body.appendChild(document.createElement("a")), { target: "Other" });
  vi.advanceTimersByTime(HOVER_SHOW_DELAY_MS);
  expect(box()).toBeNull();
  const kept = document.body.appendChild(document.createElement("a"));
  hover.show(kept, { target: "Other" });
  vi.advanceTimersByTime(HOVER_SHOW_DELAY_MS);
  expect(box()).not.toBeNull();
  hover.dispose();
  expect(box()).toBeNull();
});
