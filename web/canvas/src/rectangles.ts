import type { CanvasNode, CanvasSide } from "./canvasData";

/** A point in world units. */
export interface Point {
  x: number;
  y: number;
}

/** A rectangle in world units; `x`, `y` is the top-left corner. */
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The rectangle spanned by two corners. */
export function rectFromPoints(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

/** The bounding rectangle of `rects` grown by `padding`; null for an empty list. */
export function unionRect(rects: readonly Rect[], padding = 0): Rect | null {
  if (rects.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const r of rects) {
    left = Math.min(left, r.x);
    top = Math.min(top, r.y);
    right = Math.max(right, r.x + r.width);
    bottom = Math.max(bottom, r.y + r.height);
  }
  return { x: left - padding, y: top - padding, width: right - left + 2 * padding, height: bottom - top + 2 * padding };
}

/** True when the interiors overlap; rectangles that only touch do not intersect. */
export function rectsIntersect(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

/** True when `inner` lies inside `outer`, borders included. */
export function rectContains(outer: Rect, inner: Rect): boolean {
  return inner.x >= outer.x && inner.y >= outer.y
    && inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
}

/** True when `p` lies inside `r`, borders included. */
export function pointInRect(p: Point, r: Rect): boolean {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

/** The nodes that intersect (default) or lie inside the rectangle. */
export function nodesInRect<T extends Rect>(rect: Rect, nodes: readonly T[], mode: "intersect" | "contain" = "intersect"): T[] {
  return nodes.filter((node) => (mode === "contain" ? rectContains(rect, node) : rectsIntersect(rect, node)));
}

/** `v` rounded to the nearest multiple of `grid`; unchanged without a grid. */
export function snapValue(v: number, grid: number): number {
  if (!(grid > 0)) return v;
  const snapped = Math.round(v / grid) * grid;
  return snapped === 0 ? 0 : snapped;
}

/** Both coordinates snapped to the grid. */
export function snapPoint(p: Point, grid: number): Point {
  return { x: snapValue(p.x, grid), y: snapValue(p.y, grid) };
}

/** The middle of one side of a rectangle. */
export function anchorOf(rect: Rect, side: CanvasSide): Point {
  switch (side) {
    case "top": return { x: rect.x + rect.width / 2, y: rect.y };
    case "bottom": return { x: rect.x + rect.width / 2, y: rect.y + rect.height };
    case "left": return { x: rect.x, y: rect.y + rect.height / 2 };
    case "right": return { x: rect.x + rect.width, y: rect.y + rect.height / 2 };
  }
}

/** The rectangle of a node. */
export function nodeRect(node: CanvasNode): Rect {
  return { x: node.x, y: node.y, width: node.width, height: node.height };
}

/**
 * Farthest a card's position or size may reach and still be drawn: the page lays out boxes only to some
 * tens of millions of pixels. A file may hold cards beyond it; they are kept, but a fit leaves them out.
 */
const DRAWABLE_LIMIT = 10_000_000;

/** True when the rectangle's position and size can be drawn. */
export function isDrawableRect(r: Rect): boolean {
  return [r.x, r.y, r.width, r.height].every((v) => Number.isFinite(v) && Math.abs(v) <= DRAWABLE_LIMIT);
}
