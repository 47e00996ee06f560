import { describe, expect, it } from "vitest";
import { dropZoneAt, sameGroupInsertIndex, tabInsertIndex } from "../src/workspace/dropGeometry";
import { formatFileSize } from "../src/workspace/formatFileSize";
import { dividerPercent, dragPairShares } from "../src/workspace/splitGeometry";

describe("drop geometry", () => {
  const body = { left: 100, top: 50, width: 400, height: 200 };
  const at = (r: number, t: number) => dropZoneAt(body, body.left + r * body.width, body.top + t * body.height);

  it.each([
    [0.5, 0.5, "center"],
    [0.2, 0.5, "left"],
    [0.1, 0.1, "left"],
    [0.9, 0.1, "right"],
    [0.5, 0.1, "top"],
    [0.5, 0.95, "bottom"],
    [0.26, 0.74, "center"],
  ] as const)("(%f, %f) is %s", (r, t, zone) => {
    expect(at(r, t)).toBe(zone);
  });

  it("inserts before the first tab whose middle is right of the pointer, lowered by one within the same strip", () => {
    const tabs = [0, 1, 2].map((i) => ({ left: i * 100, width: 100 }));
    expect(tabInsertIndex(tabs, 10)).toBe(0);
    expect(tabInsertIndex(tabs, 160)).toBe(2);
    expect(tabInsertIndex(tabs, 290)).toBe(3);
    expect(tabInsertIndex([], 50)).toBe(0);
    // The third tab dropped before the first, and the first dropped after the third.
    expect(sameGroupInsertIndex(tabInsertIndex(tabs, 10), 2)).toBe(0);
    expect(sameGroupInsertIndex(tabInsertIndex(tabs, 290), 0)).toBe(2);
    expect(sameGroupInsertIndex(1, null)).toBe(1);
  });
});

describe("formatFileSize", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [1_048_575, "1024.0 KB"],
    [5 * 1_048_576, "5.0 MB"],
    [1_073_741_824, "1.00 GB"],
  ])("%i bytes is %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe("split divider drags", () => {
  it.each([
    // first, second, distance, container, expected first share
    [0.5, 0.5, 100, 1000, 0.6],
    [0.5, 0.5, 5000, 1000, 0.92],
    [0.5, 0.5, -5000, 1000, 0.08],
    [0.1, 0.04, 500, 1000, 0.07],
    [0.1, 0.04, -500, 1000, 0.07],
    [0.3, 0.3, 0, 0, 0.3],
  ])("(%f, %f) moved %i px in %i px gives %f", (first, second, distance, container, expected) => {
    const [a, b] = dragPairShares(first, second, distance, container);
    expect(a).toBeCloseTo(expected, 10);
    expect(a + b).toBeCloseTo(first + second, 10);
  });

  it("reports the first pane's share of its pair between 5 and 95 percent", () => {
    expect(dividerPercent(0.25, 0.75)).toBe(25);
    expect(dividerPercent(0.01, 0.99)).toBe(5);
    expect(dividerPercent(0.99, 0.01)).toBe(95);
  });
});
