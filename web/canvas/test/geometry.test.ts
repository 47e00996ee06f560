import { describe, expect, it } from "vitest";
import {
  arrowHead, clippedCurvePath, curvePoints, distanceToEdge, edgeGeometry, edgeRoute, nearestSide, pickEdgeSides, rectContains, rectsIntersect,
  resizeRect, resizeRectSnapped, snapMove, snapValue, unionRect, type CanvasNode,
} from "../src/index";

const rect = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

describe("edge sides and curves", () => {
  it.each([
    { a: rect(0, 0, 100, 50), b: rect(150, 10, 100, 50), sides: ["right", "left"] },
    { a: rect(150, 10, 100, 50), b: rect(0, 0, 100, 50), sides: ["left", "right"] },
    { a: rect(0, 0, 100, 100), b: rect(5, 30, 100, 100), sides: ["bottom", "top"] },
    { a: rect(5, 30, 100, 100), b: rect(0, 0, 100, 100), sides: ["top", "bottom"] },
    { a: rect(0, 0, 100, 50), b: rect(0, 200, 100, 50), sides: ["bottom", "top"] },
  ])("picks $sides", ({ a, b, sides }) => {
    const picked = pickEdgeSides(a, b);
    expect([picked.fromSide, picked.toSide]).toEqual(sides);
  });

  it.each([
    { length: 10, control: 24 },
    { length: 100, control: 50 },
    { length: 1000, control: 250 },
  ])("clamps the control distance of anchors $length apart to $control", ({ length, control }) => {
    const g = edgeGeometry({ x: 0, y: 0 }, "right", { x: length, y: 0 }, "left");
    expect(g.control1).toEqual({ x: control, y: 0 });
    expect(g.control2).toEqual({ x: length - control, y: 0 });
  });

  it("writes the path text, the middle and the directions", () => {
    const g = edgeGeometry({ x: 0, y: 0 }, "right", { x: 100, y: 0 }, "left");
    expect(g.d).toBe("M 0 0 C 50 0, 50 0, 100 0");
    expect(g.mid).toEqual({ x: 50, y: 0 });
    expect(g.endDirection).toEqual({ x: 1, y: 0 });
    const straight = edgeGeometry({ x: 0, y: 0 }, "right", { x: 3, y: 4 }, "left", "straight");
    expect(straight.d).toBe("M 0 0 L 3 4");
    expect(straight.startDirection).toEqual({ x: 0.6, y: 0.8 });
    // Coinciding ends fall back to the x axis instead of dividing by zero.
    expect(edgeGeometry({ x: 1, y: 1 }, "top", { x: 1, y: 1 }, "top", "straight").startDirection).toEqual({ x: 1, y: 0 });
    expect(distanceToEdge(g, { x: 50, y: 7 })).toBeCloseTo(7);
  });

  it("draws the arrowhead", () => {
    const [tip, left, right] = arrowHead({ x: 100, y: 0 }, { x: 1, y: 0 });
    expect(tip).toEqual({ x: 100, y: 0 });
    expect(left.x).toBeCloseTo(88);
    expect(left.y).toBeCloseTo(5.4);
    expect(right.y).toBeCloseTo(-5.4);
    const [, l14, r14] = arrowHead({ x: 100, y: 0 }, { x: 1, y: 0 }, 14);
    expect([l14.x, l14.y, r14.y].map((v) => Math.round(v * 10) / 10)).toEqual([86, 6.3, -6.3]);
  });

  it("routes stored edges with stored sides first and nothing for missing ends", () => {
    const nodes = [
      { id: "a", type: "text", x: 0, y: 0, width: 100, height: 50 },
      { id: "b", type: "text", x: 300, y: 0, width: 100, height: 50 },
    ] as CanvasNode[];
    expect(edgeRoute({ id: "e", fromNode: "a", toNode: "b" }, nodes)?.d).toBe("M 100 25 C 200 25, 200 25, 300 25");
    expect(edgeRoute({ id: "e", fromNode: "a", toNode: "b", toSide: "top" }, nodes)).toMatchObject({
      fromSide: "right", toSide: "top", end: { x: 350, y: 0 },
    });
    expect(edgeRoute({ id: "e", fromNode: "a", toNode: "zz" }, nodes)).toBeNull();
  });

  it("finds the nearest side, ties going to the earlier side", () => {
    expect(nearestSide(rect(0, 0, 100, 100), { x: 50, y: 10 })).toBe("top");
    expect(nearestSide(rect(0, 0, 100, 100), { x: 95, y: 50 })).toBe("right");
    expect(nearestSide(rect(0, 0, 100, 100), { x: 50, y: 50 })).toBe("top");
  });
});

describe("rectangles, resizing and snapping", () => {
  it("answers intersection and containment at the borders", () => {
    expect(rectsIntersect(rect(0, 0, 10, 10), rect(10, 0, 10, 10))).toBe(false);
    expect(rectsIntersect(rect(0, 0, 10, 10), rect(9, 9, 10, 10))).toBe(true);
    expect(rectContains(rect(0, 0, 10, 10), rect(0, 0, 10, 10))).toBe(true);
    expect(unionRect([rect(0, 0, 10, 10), rect(20, 5, 10, 10)], 5)).toEqual(rect(-5, -5, 40, 25));
    expect(unionRect([])).toBeNull();
    expect(Object.is(snapValue(-4, 20), 0)).toBe(true);
    expect(snapValue(7, 0)).toBe(7);
  });

  it.each([
    { handle: "w", dx: 70, dy: 0, out: rect(140, 0, 60, 80) },
    { handle: "e", dx: -70, dy: 0, out: rect(100, 0, 60, 80) },
    { handle: "se", dx: 20.4, dy: 10.6, out: rect(100, 0, 120, 91) },
    { handle: "n", dx: 0, dy: 100, out: rect(100, 40, 100, 40) },
  ] as const)("resizes with the $handle handle", ({ handle, dx, dy, out }) => {
    expect(resizeRect(rect(100, 0, 100, 80), handle, dx, dy)).toEqual(out);
  });

  it("puts the moved edges of a snapped resize on the grid", () => {
    expect(resizeRectSnapped(rect(10, 10, 100, 80), "se", 3, 3, 20)).toEqual(rect(10, 10, 110, 90));
    expect(resizeRectSnapped(rect(10, 10, 100, 80), "nw", 3, 3, 20)).toEqual(rect(20, 20, 90, 70));
  });

  it("snaps a move to the nearest line of another card with one guide", () => {
    const other = rect(200, 300, 100, 50);
    // The box's left edge lands 4 units from the other card's centre line (250).
    const result = snapMove(rect(0, 0, 80, 40), 246, 0, [other], { threshold: 6 });
    expect(result.dx).toBe(250);
    expect(result.dy).toBe(0);
    expect(result.guides).toEqual([{ axis: "x", position: 250, from: 0, to: 350 }]);
    expect(snapMove(rect(0, 0, 80, 40), 246, 0, [other], { threshold: 6, grid: 20 })).toEqual({ dx: 240, dy: 0, guides: [] });
    expect(snapMove(rect(0, 0, 80, 40), 100, 100, [other], { threshold: 6 })).toEqual({ dx: 100, dy: 100, guides: [] });
  });
});

describe("curves drawn within a window", () => {
  const long = edgeGeometry({ x: 0, y: 0 }, "right", { x: 20_000, y: 8_000 }, "left");
  const numbers = (d: string) => (d.match(/-?[\d.]+/g) ?? []).map(Number);

  it("draws a curve inside the window whole and one beyond a side not at all", () => {
    expect(clippedCurvePath(long, rect(-100, -100, 30_000, 30_000))).toBe(long.d);
    expect(clippedCurvePath(long, rect(-5_000, -5_000, 1_000, 30_000))).toBe("");
    expect(clippedCurvePath(long, rect(0, 9_000, 30_000, 1_000))).toBe("");
  });

  it("draws a long curve only from just before it enters the window to just after it leaves", () => {
    const window = rect(9_000, 3_000, 2_000, 2_000);
    const d = clippedCurvePath(long, window);
    const [sx, sy, , , , , ex, ey] = numbers(d);
    // The piece starts and ends on the whole curve, near the window and far from the curve's own ends.
    const onCurve = (x: number, y: number) => Math.min(...curvePoints(long, 2_000).map((p) => Math.hypot(p.x - x, p.y - y)));
    expect(onCurve(sx!, sy!)).toBeLessThan(10);
    expect(onCurve(ex!, ey!)).toBeLessThan(10);
    for (const x of [sx!, ex!]) expect(Math.abs(x - 10_000)).toBeLessThan(2_000);
    expect(sx!).toBeLessThan(window.x);
    expect(ex!).toBeGreaterThan(window.x + window.width);
  });
});
