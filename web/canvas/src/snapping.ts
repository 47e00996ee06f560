import { snapValue, type Rect } from "./rectangles";

/** A resize handle: corners "nw", "ne", "se", "sw" and sides "n", "s", "e", "w". */
export type ResizeHandle = "nw" | "ne" | "se" | "sw" | "n" | "s" | "e" | "w";

/** A snap line: vertical (`axis` "x") or horizontal (`axis` "y") at `position`, drawn from `from` to `to`. */
export interface SnapGuide {
  axis: "x" | "y";
  position: number;
  from: number;
  to: number;
}

/** The smallest size a resize leaves. */
export const MIN_NODE_SIZE = { width: 60, height: 40 } as const;

/** The rectangle after dragging `handle` by (dx, dy). */
export function resizeRect(
  rect: Rect, handle: ResizeHandle, dx: number, dy: number, min: { width: number; height: number } = MIN_NODE_SIZE,
): Rect {
  let left = rect.x;
  let top = rect.y;
  let right = rect.x + rect.width;
  let bottom = rect.y + rect.height;
  if (handle.includes("w")) left += dx;
  if (handle.includes("e")) right += dx;
  if (handle.includes("n")) top += dy;
  if (handle.includes("s")) bottom += dy;
  if (right - left < min.width) {
    if (handle.includes("w")) left = right - min.width;
    else right = left + min.width;
  }
  if (bottom - top < min.height) {
    if (handle.includes("n")) top = bottom - min.height;
    else bottom = top + min.height;
  }
  const x = Math.round(left);
  const y = Math.round(top);
  return {
    x, y,
    width: Math.max(Math.round(right) - x, Math.ceil(min.width)),
    height: Math.max(Math.round(bottom) - y, Math.ceil(min.height)),
  };
}

/** `resizeRect` with the moved edges landing on the grid. */
export function resizeRectSnapped(
  rect: Rect, handle: ResizeHandle, dx: number, dy: number, grid: number, min: { width: number; height: number } = MIN_NODE_SIZE,
): Rect {
  let sdx = dx;
  let sdy = dy;
  if (handle.includes("e")) sdx = snapValue(rect.x + rect.width + dx, grid) - (rect.x + rect.width);
  else if (handle.includes("w")) sdx = snapValue(rect.x + dx, grid) - rect.x;
  if (handle.includes("s")) sdy = snapValue(rect.y + rect.height + dy, grid) - (rect.y + rect.height);
  else if (handle.includes("n")) sdy = snapValue(rect.y + dy, grid) - rect.y;
  return resizeRect(rect, handle, sdx, sdy, min);
}

interface AxisMatch {
  delta: number;
  line: number;
  other: Rect;
}

function bestMatch(features: number[], others: readonly Rect[], lines: (r: Rect) => number[], threshold: number): AxisMatch | null {
  let best: AxisMatch | null = null;
  for (const other of others) {
    for (const line of lines(other)) {
      for (const feature of features) {
        const delta = line - feature;
        if (Math.abs(delta) <= threshold && (best === null || Math.abs(delta) < Math.abs(best.delta))) {
          best = { delta, line, other };
        }
      }
    }
  }
  return best;
}

/** The displacement of a move of `box` after snapping to the grid or to the other rectangles, with guides. */
export function snapMove(
  box: Rect, dx: number, dy: number, others: readonly Rect[], options: { threshold: number; grid?: number },
): { dx: number; dy: number; guides: SnapGuide[] } {
  const grid = options.grid ?? 0;
  if (grid > 0) {
    return { dx: snapValue(box.x + dx, grid) - box.x, dy: snapValue(box.y + dy, grid) - box.y, guides: [] };
  }
  const moved = { x: box.x + dx, y: box.y + dy, width: box.width, height: box.height };
  const matchX = bestMatch(
    [moved.x, moved.x + moved.width / 2, moved.x + moved.width], others,
    (r) => [r.x, r.x + r.width / 2, r.x + r.width], options.threshold,
  );
  const matchY = bestMatch(
    [moved.y, moved.y + moved.height / 2, moved.y + moved.height], others,
    (r) => [r.y, r.y + r.height / 2, r.y + r.height], options.threshold,
  );
  const outDx = dx + (matchX?.delta ?? 0);
  const outDy = dy + (matchY?.delta ?? 0);
  const snapped = { x: box.x + outDx, y: box.y + outDy, width: box.width, height: box.height };
  const guides: SnapGuide[] = [];
  if (matchX !== null) {
    guides.push({
      axis: "x", position: matchX.line,
      from: Math.min(snapped.y, matchX.other.y),
      to: Math.max(snapped.y + snapped.height, matchX.other.y + matchX.other.height),
    });
  }
  if (matchY !== null) {
    guides.push({
      axis: "y", position: matchY.line,
      from: Math.min(snapped.x, matchY.other.x),
      to: Math.max(snapped.x + snapped.width, matchY.other.x + matchY.other.width),
    });
  }
  return { dx: outDx, dy: outDy, guides };
}
