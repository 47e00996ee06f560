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
