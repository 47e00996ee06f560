import { describe, expect, it } from "vitest";
import { formatShortcutKeys, normalizeRanges, placeFloating, stepIndex, windowRange } from "../src/index";

const MAC = "MacIntel Mozilla/5.0 (Macintosh)";
const LINUX = "Linux x86_64 Mozilla/5.0 (X11; Linux x86_64)";

describe("formatShortcutKeys", () => {
  it.each([
    ["Mod+Shift+P", MAC, ["⌘", "⇧", "P"]],
    ["Mod+Shift+P", LINUX, ["Ctrl", "Shift", "P"]],
    ["Mod++", LINUX, ["Ctrl", "+"]],
    ["+", LINUX, ["+"]],
    ["", LINUX, []],
    ["Meta+Alt+Enter", MAC, ["⌘", "⌥", "↵"]],
    ["Meta+Delete", LINUX, ["Win", "Del"]],
    ["Ctrl+ArrowUp", MAC, ["⌃", "↑"]],
    ["Escape+Backspace+PageDown", LINUX, ["Esc", "Backspace", "PageDown"]],
    ["Alt+k", "iPhone", ["⌥", "K"]],
  ])("%s on %s", (text, platform, keys) => {
    expect(formatShortcutKeys(text, platform)).toEqual(keys);
  });
});

describe("placeFloating", () => {
  const viewport = { width: 800, height: 600 };
  const size = { width: 200, height: 150 };

  it("places below the anchor's start and flips above near the bottom edge", () => {
    const high = placeFloating({ x: 100, y: 100, width: 80, height: 20 }, size, viewport);
    expect(high).toEqual({ left: 100, top: 124, maxHeight: 584, placement: "bottom-start" });
    const low = placeFloating({ x: 100, y: 520, width: 80, height: 20 }, size, viewport);
    expect(low).toEqual({ left: 100, top: 366, maxHeight: 584, placement: "top-start" });
  });

  it("clamps into the viewport with the margin", () => {
    const nearRight = placeFloating({ x: 780, y: 100, width: 10, height: 10 }, size, viewport);
    expect(nearRight.left).toBe(800 - 8 - 200);
    const tall = placeFloating({ x: 10, y: 10, width: 10, height: 10 }, { width: 100, height: 900 }, viewport);
    expect(tall.top).toBe(8);
    const custom = placeFloating({ x: 0, y: 0, width: 0, height: 0 }, size, viewport, { margin: 20, offset: 0 });
    expect([custom.left, custom.top, custom.maxHeight]).toEqual([20, 20, 560]);
  });

  it("keeps a side whose opposite has even less room, and aligns ends and centres", () => {
    const cramped = placeFloating({ x: 100, y: 250, width: 100, height: 100 }, { width: 100, height: 400 }, viewport, { placement: "bottom" });
    expect(cramped.placement).toBe("bottom");
    expect(cramped.left).toBe(100);
    const end = placeFloating({ x: 300, y: 100, width: 100, height: 20 }, size, viewport, { placement: "bottom-end" });
    expect(end.left).toBe(200);
    const right = placeFloating({ x: 100, y: 100, width: 50, height: 50 }, size, viewport, { placement: "right-start", offset: -4 });
    expect([right.left, right.top, right.placement]).toEqual([146, 100, "right-start"]);
  });
});

describe("highlight ranges", () => {
  it.each([
    [[[0, 3], [2, 5]], 10, [[0, 5]]],
    [[[0, 3], [3, 5]], 10, [[0, 5]]],
    [[[6, 8], [0, 2]], 10, [[0, 2], [6, 8]]],
    [[[-4, 2], [8, 40]], 10, [[0, 2], [8, 10]]],
    [[[5, 2]], 10, [[2, 5]]],
    [[[3, 3], [12, 15], [Number.NaN, 4]], 10, []],
  ] as [number[][], number, number[][]][])("%j over %i characters", (ranges, length, expected) => {
    expect(normalizeRanges(ranges as [number, number][], length)).toEqual(expected);
  });
});

describe("list stepping", () => {
  const items = (flags: boolean[]) => flags.map((disabled, index) => ({ id: String(index), label: `Item ${index}`, disabled }));

  it("skips disabled rows, wraps only when asked and stays when nothing else is enabled", () => {
    const list = items([false, true, false, false]);
    expect(stepIndex(list, 0, 1, true)).toBe(2);
    expect(stepIndex(list, 3, 1, true)).toBe(0);
    expect(stepIndex(list, 3, 1, false)).toBe(3);
    expect(stepIndex(list, -1, -1, true)).toBe(3);
    expect(stepIndex(items([true, false, true]), 1, 1, true)).toBe(1);
    expect(stepIndex(items([true, true]), -1, 1, true)).toBe(-1);
  });

  it("draws the visible rows and six more on each side", () => {
    expect(windowRange(0, 360, 36, 10_000)).toEqual([0, 16]);
    expect(windowRange(3600, 360, 36, 10_000)).toEqual([94, 116]);
    expect(windowRange(359_640, 360, 36, 10_000)).toEqual([9984, 9999]);
  });
});
