import type { CanvasEdge, CanvasNode, CanvasSide } from "./canvasData";
import { anchorOf, type Point, type Rect } from "./rectangles";

/** The drawn shape of an edge. */
export interface EdgeGeometry {
  kind: "bezier" | "straight";
  fromSide: CanvasSide;
  toSide: CanvasSide;
  start: Point;
  end: Point;
  control1: Point;
  control2: Point;
  /** SVG path text. */
  d: string;
  /** The point in the middle of the curve. */
  mid: Point;
  startDirection: Point;
  endDirection: Point;
}

/** Unit direction of each side. */
export const SIDE_DIRECTIONS: Readonly<Record<CanvasSide, Point>> = {
  top: { x: 0, y: -1 }, right: { x: 1, y: 0 }, bottom: { x: 0, y: 1 }, left: { x: -1, y: 0 },
};

const MIN_CONTROL_DISTANCE = 24;
const MAX_CONTROL_DISTANCE = 250;
const CONTROL_FRACTION = 0.5;
const TINY_LENGTH = 1e-9;
const ARROW_HALF_WIDTH = 0.45;
const DEFAULT_ARROW_SIZE = 12;
const DEFAULT_SEGMENTS = 24;

const centre = (r: Rect): Point => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });

/** The sides an edge from `a` to `b` attaches to when it stores none. */
export function pickEdgeSides(a: Rect, b: Rect): { fromSide: CanvasSide; toSide: CanvasSide } {
  const gapX = Math.max(b.x - (a.x + a.width), a.x - (b.x + b.width));
  const gapY = Math.max(b.y - (a.y + a.height), a.y - (b.y + b.height));
  const ca = centre(a);
  const cb = centre(b);
  const horizontal = gapX > 0 || gapY > 0 ? gapX >= gapY : Math.abs(cb.x - ca.x) >= Math.abs(cb.y - ca.y);
  if (horizontal) return cb.x >= ca.x ? { fromSide: "right", toSide: "left" } : { fromSide: "left", toSide: "right" };
  return cb.y >= ca.y ? { fromSide: "bottom", toSide: "top" } : { fromSide: "top", toSide: "bottom" };
}

function unit(from: Point, to: Point): Point | null {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const length = Math.hypot(dx, dy);
  return length < TINY_LENGTH ? null : { x: dx / length, y: dy / length };
}

const round2 = (v: number): number => {
  const r = Math.round(v * 100) / 100;
  return r === 0 ? 0 : r;
};
const pointText = (p: Point): string => `${round2(p.x)} ${round2(p.y)}`;

/** The curve (or line) between two anchors. */
export function edgeGeometry(
  start: Point, fromSide: CanvasSide, end: Point, toSide: CanvasSide, kind: "bezier" | "straight" = "bezier",
): EdgeGeometry {
  const straightDirection = unit(start, end) ?? { x: 1, y: 0 };
  if (kind === "straight") {
    return {
      kind, fromSide, toSide, start, end, control1: start, control2: end,
      d: `M ${pointText(start)} L ${pointText(end)}`,
      mid: { x: (start.x + end.x) / 2, y: (start.y + end.y) / 2 },
      startDirection: straightDirection, endDirection: straightDirection,
    };
  }
  const length = Math.hypot(end.x - start.x, end.y - start.y);
  const c = Math.min(Math.max(CONTROL_FRACTION * length, MIN_CONTROL_DISTANCE), MAX_CONTROL_DISTANCE);
  const d1 = SIDE_DIRECTIONS[fromSide];
  const d2 = SIDE_DIRECTIONS[toSide];
  const control1 = { x: start.x + c * d1.x, y: start.y + c * d1.y };
  const control2 = { x: end.x + c * d2.x, y: end.y + c * d2.y };
  return {
    kind, fromSide, toSide, start, end, control1, control2,
    d: `M ${pointText(start)} C ${pointText(control1)}, ${pointText(control2)}, ${pointText(end)}`,
    mid: bezierPoint(start, control1, control2, end, 0.5),
    startDirection: unit(start, control1) ?? straightDirection,
    endDirection: unit(control2, end) ?? straightDirection,
  };
}

function bezierPoint(p0: Point, p1: Point, p2: Point, p3: Point, t: number): Point {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  return { x: a * p0.x + b * p1.x + c * p2.x + d * p3.x, y: a * p0.y + b * p1.y + c * p2.y + d * p3.y };
}

/** The geometry of a stored edge, or null when either end node is missing. */
export function edgeRoute(
  edge: CanvasEdge, nodes: readonly CanvasNode[] | ReadonlyMap<string, CanvasNode>, kind: "bezier" | "straight" = "bezier",
): EdgeGeometry | null {
  const find = (id: string): CanvasNode | undefined =>
    nodes instanceof Map ? nodes.get(id) : (nodes as readonly CanvasNode[]).find((node) => node.id === id);
  const from = find(edge.fromNode);
  const to = find(edge.toNode);
  if (from === undefined || to === undefined) return null;
  const auto = pickEdgeSides(from, to);
  const fromSide = edge.fromSide ?? auto.fromSide;
  const toSide = edge.toSide ?? auto.toSide;
  return edgeGeometry(anchorOf(from, fromSide), fromSide, anchorOf(to, toSide), toSide, kind);
}

/** The three corners of an arrowhead whose tip is at `tip`, pointing along `direction`. */
export function arrowHead(tip: Point, direction: Point, size = DEFAULT_ARROW_SIZE): [Point, Point, Point] {
  const base = { x: tip.x - direction.x * size, y: tip.y - direction.y * size };
  const w = ARROW_HALF_WIDTH * size;
  const normal = { x: -direction.y * w, y: direction.x * w };
  return [tip, { x: base.x + normal.x, y: base.y + normal.y }, { x: base.x - normal.x, y: base.y - normal.y }];
}

/** Points along the curve for hit-testing. */
export function curvePoints(geometry: EdgeGeometry, segments = DEFAULT_SEGMENTS): Point[] {
  if (geometry.kind === "straight") return [geometry.start, geometry.end];
  const points: Point[] = [];
  for (let i = 0; i <= segments; i += 1) {
    points.push(bezierPoint(geometry.start, geometry.control1, geometry.control2, geometry.end, i / segments));
  }
  return points;
}

/** Distance from `p` to the segment from `a` to `b`. */
export function distanceToSegment(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const lengthSquared = dx * dx + dy * dy;
  if (lengthSquared === 0) return Math.hypot(p.x - a.x, p.y - a.y);
  const t = Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared));
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/** Least distance from `p` to the drawn curve. */
export function distanceToEdge(geometry: EdgeGeometry, p: Point): number {
  const points = curvePoints(geometry);
  let best = Infinity;
  for (let i = 1; i < points.length; i += 1) best = Math.min(best, distanceToSegment(p, points[i - 1], points[i]));
  return best;
}

/** The side of `rect` closest to `p` (ties go to the first of top, right, bottom, left). */
export function nearestSide(rect: Rect, p: Point): CanvasSide {
  const left = rect.x;
  const right = rect.x + rect.width;
  const top = rect.y;
  const bottom = rect.y + rect.height;
  const candidates: [CanvasSide, number][] = [
    ["top", distanceToSegment(p, { x: left, y: top }, { x: right, y: top })],
    ["right", distanceToSegment(p, { x: right, y: top }, { x: right, y: bottom })],
    ["bottom", distanceToSegment(p, { x: left, y: bottom }, { x: right, y: bottom })],
    ["left", distanceToSegment(p, { x: left, y: top }, { x: left, y: bottom })],
  ];
  let best = candidates[0];
  for (const candidate of candidates) if (candidate[1] < best[1]) best = candidate;
  return best[0];
}

/** Samples along a curve when finding the part of it inside a window. */
const CLIP_SAMPLES = 64;

function splitCubic(p0: Point, p1: Point, p2: Point, p3: Point, t: number): [Point[], Point[]] {
  const lerp = (a: Point, b: Point): Point => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
  const a = lerp(p0, p1);
  const b = lerp(p1, p2);
  const c = lerp(p2, p3);
  const d = lerp(a, b);
  const e = lerp(b, c);
  const f = lerp(d, e);
  return [[p0, a, d, f], [f, e, c, p3]];
}

const inside = (p: Point, r: Rect): boolean => p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;

/**
 * The SVG path of the part of a curve that can show inside `window`: the whole path when its control
 * points lie inside, "" when they all lie beyond one side, else the piece from just before the curve's
 * first sample inside the window to just after its last. Stroking a long curve costs the drawing by its
 * whole length, however little of it is on screen, so the edge layer draws only this piece.
 */
export function clippedCurvePath(geometry: EdgeGeometry, window: Rect): string {
  const { start, control1, control2, end } = geometry;
  const points = [start, control1, control2, end];
  if (points.every((p) => inside(p, window))) return geometry.d;
  const right = window.x + window.width;
  const bottom = window.y + window.height;
  if (points.every((p) => p.x < window.x) || points.every((p) => p.x > right)
    || points.every((p) => p.y < window.y) || points.every((p) => p.y > bottom)) return "";
  if (geometry.kind === "straight") return geometry.d;
  let first = -1;
  let last = -1;
  for (let i = 0; i <= CLIP_SAMPLES; i += 1) {
    if (!inside(bezierPoint(start, control1, control2, end, i / CLIP_SAMPLES), window)) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return "";
  const t0 = Math.max(0, first - 1) / CLIP_SAMPLES;
  const t1 = Math.min(CLIP_SAMPLES, last + 1) / CLIP_SAMPLES;
  if (t0 === 0 && t1 === 1) return geometry.d;
  // The piece from t0 to t1: split at t1, then split that head at t0 rescaled to it.
  const head = t1 < 1 ? splitCubic(start, control1, control2, end, t1)[0] : points;
  const piece = t0 > 0 ? splitCubic(head[0]!, head[1]!, head[2]!, head[3]!, t0 / t1)[1] : head;
  return `M ${pointText(piece[0]!)} C ${pointText(piece[1]!)}, ${pointText(piece[2]!)}, ${pointText(piece[3]!)}`;
}
