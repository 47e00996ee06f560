import type { Rect } from "./rectangles";

/** Where the world is drawn: a world point p appears at p × zoom + (x, y). */
export interface CanvasViewport {
  x: number;
  y: number;
  zoom: number;
}

/** Zoom bounds. */
export const MIN_ZOOM = 0.05;
export const MAX_ZOOM = 4;

/** The zoom kept within its bounds. */
export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

/** The part of the world a view of `size` shows at `viewport`, in world units. */
export function visibleWorldRect(viewport: CanvasViewport, size: { width: number; height: number }): Rect {
  return { x: -viewport.x / viewport.zoom, y: -viewport.y / viewport.zoom, width: size.width / viewport.zoom, height: size.height / viewport.zoom };
}

/** The window of three by three views with `visible` in its middle. */
export function viewsAround(visible: Rect): Rect {
  return { x: visible.x - visible.width, y: visible.y - visible.height, width: 3 * visible.width, height: 3 * visible.height };
}
