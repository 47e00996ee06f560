/** Touches that start this close to a screen edge are too near the system's own edge gestures. */
export const EDGE_BAND_MIN_PX = 12;
/** Touches that start further than this from an edge are not edge swipes. */
export const EDGE_BAND_MAX_PX = 48;
/** The least sideways distance of a swipe. */
export const SWIPE_MIN_PX = 60;
/** The most vertical drift a swipe may have, as a share of its sideways distance. */
export const SWIPE_MAX_DRIFT = 0.6;

/** A screen edge, or the direction towards it. */
export type Edge = "left" | "right";

/** The edge band a touch at `x` starts in on a screen `width` wide, or null. */
export function edgeBandAt(x: number, width: number): Edge | null {
  if (x >= EDGE_BAND_MIN_PX && x <= EDGE_BAND_MAX_PX) return "left";
  const fromRight = width - x;
  if (fromRight >= EDGE_BAND_MIN_PX && fromRight <= EDGE_BAND_MAX_PX) return "right";
  return null;
}

/** The direction of a finished one-finger move, or null when it is too short or too vertical to be a swipe. */
export function swipeDirection(dx: number, dy: number): Edge | null {
  if (Math.abs(dx) < SWIPE_MIN_PX || Math.abs(dy) > SWIPE_MAX_DRIFT * Math.abs(dx)) return null;
  return dx > 0 ? "right" : "left";
}

/** The drawer an edge swipe opens: rightwards from the left band, leftwards from the right band. */
export function drawerForEdgeSwipe(band: Edge | null, dx: number, dy: number): Edge | null {
  const direction = swipeDirection(dx, dy);
  if (band === "left" && direction === "right") return "left";
  if (band === "right" && direction === "left") return "right";
  return null;
}

interface FollowedTouch {
  id: number;
  x: number;
  y: number;
}

/**
 * Follows one-finger touches on `element` with `start` deciding whether a
 * touch at a point is followed; while a followed touch moves more sideways
 * than vertically the browser's own handling is prevented, and a mostly
 * vertical move stops following it. `end` gets the whole move of each
 * followed touch. Answers the remover.
 */
export function followSwipes(
  element: HTMLElement,
  start: (x: number, y: number) => unknown,
  end: (origin: { x: number; y: number }, dx: number, dy: number) => void,
): () => void {
  let followed: (FollowedTouch & { context: unknown }) | null = null;
  const onStart = (event: TouchEvent) => {
    followed = null;
    if (event.touches.length !== 1) return;
    const touch = event.touches[0];
    const context = start(touch.clientX, touch.clientY);
    if (context) followed = { id: touch.identifier, x: touch.clientX, y: touch.clientY, context };
  };
  const onMove = (event: TouchEvent) => {
    if (!followed) return;
    if (event.touches.length !== 1) {
      followed = null;
      return;
    }
    const touch = event.touches[0];
    const dx = Math.abs(touch.clientX - followed.x);
    const dy = Math.abs(touch.clientY - followed.y);
    if (dx > dy) {
      if (event.cancelable) event.preventDefault();
    } else if (dy > SWIPE_MAX_DRIFT * SWIPE_MIN_PX) {
      followed = null;
    }
  };
  const onEnd = (event: TouchEvent) => {
    const current = followed;
    followed = null;
    if (!current || event.touches.length !== 0) return;
    const touch = [...event.changedTouches].find((candidate) => candidate.identifier === current.id);
    if (touch) end({ x: current.x, y: current.y }, touch.clientX - current.x, touch.clientY - current.y);
  };
  const onCancel = () => {
    followed = null;
  };
  element.addEventListener("touchstart", onStart, { passive: true });
  element.addEventListener("touchmove", onMove, { passive: false });
  element.addEventListener("touchend", onEnd);
  element.addEventListener("touchcancel", onCancel);
  return () => {
    element.removeEventListener("touchstart", onStart);
    element.removeEventListener("touchmove", onMove);
    element.removeEventListener("touchend", onEnd);
    element.removeEventListener("touchcancel", onCancel);
  };
}
