import type { CanvasNode } from "../canvasData";
import type { Point } from "../rectangles";

const NEAR = 16;
const STEP = 28;
const MAX_STEPS = 24;

/** A point near `wanted` where no card's centre lies within a few units, so new cards do not stack exactly. */
export function freeSpot(wanted: Point, nodes: readonly CanvasNode[]): Point {
  const spot = { ...wanted };
  const taken = () => nodes.some((node) =>
    Math.abs(node.x + node.width / 2 - spot.x) <= NEAR && Math.abs(node.y + node.height / 2 - spot.y) <= NEAR);
  for (let step = 0; step < MAX_STEPS && taken(); step += 1) {
    spot.x += STEP;
    spot.y += STEP;
  }
  return spot;
}
