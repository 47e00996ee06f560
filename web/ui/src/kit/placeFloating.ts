/** A side and an alignment: "bottom-start", "top", "right-end", … */
export type Placement =
  | "top" | "top-start" | "top-end"
  | "bottom" | "bottom-start" | "bottom-end"
  | "left" | "left-start" | "left-end"
  | "right" | "right-start" | "right-end";

/** A rectangle in viewport coordinates. */
export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Where a floating layer goes. */
export interface FloatingPosition {
  left: number;
  top: number;
  maxHeight: number;
  /** The side finally taken, with the alignment ("top-start" after a flip of "bottom-start"). */
  placement: Placement;
}

/** Options of `placeFloating`. */
export interface PlaceOptions {
  placement?: Placement;
  offset?: number;
  margin?: number;
  flip?: boolean;
}

type Side = "top" | "bottom" | "left" | "right";
const OPPOSITE: Readonly<Record<Side, Side>> = { top: "bottom", bottom: "top", left: "right", right: "left" };

function room(side: Side, anchor: Box, viewport: { width: number; height: number }, offset: number, margin: number): number {
  switch (side) {
    case "bottom":
      return viewport.height - (anchor.y + anchor.height) - offset - margin;
    case "top":
      return anchor.y - offset - margin;
    case "right":
      return viewport.width - (anchor.x + anchor.width) - offset - margin;
    case "left":
      return anchor.x - offset - margin;
  }
}

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, Math.max(low, high)));
}

/**
 * Places a layer of `size` beside `anchor` inside the viewport: on the
 * placement's side at `offset` (flipped to the opposite side when that has
 * more room and the chosen one is too small), aligned to the anchor's start,
 * end or centre, then clamped into the viewport with `margin` on every side.
 */
export function placeFloating(
  anchor: Box,
  size: { width: number; height: number },
  viewport: { width: number; height: number },
  { placement = "bottom-start", offset = 4, margin = 8, flip = true }: PlaceOptions = {},
): FloatingPosition {
  const [sideText, align] = placement.split("-") as [Side, "start" | "end" | undefined];
  let side = sideText;
  const vertical = side === "top" || side === "bottom";
  const extent = vertical ? size.height : size.width;
  if (flip) {
    const here = room(side, anchor, viewport, offset, margin);
    const there = room(OPPOSITE[side], anchor, viewport, offset, margin);
    if (here < extent && there > here) side = OPPOSITE[side];
  }
  let left: number;
  let top: number;
  if (side === "top" || side === "bottom") {
    top = side === "bottom" ? anchor.y + anchor.height + offset : anchor.y - offset - size.height;
    left = align === "start" ? anchor.x : align === "end" ? anchor.x + anchor.width - size.width : anchor.x + (anchor.width - size.width) / 2;
  } else {
    left = side === "right" ? anchor.x + anchor.width + offset : anchor.x - offset - size.width;
    top = align === "start" ? anchor.y : align === "end" ? anchor.y + anchor.height - size.height : anchor.y + (anchor.height - size.height) / 2;
  }
  left = clamp(left, margin, viewport.width - margin - size.width);
  top = clamp(top, margin, viewport.height - margin - size.height);
  return {
    left: Math.round(left),
    top: Math.round(top),
    maxHeight: Math.max(0, Math.round(viewport.height - 2 * margin)),
    placement: (align ? `${side}-${align}` : side) as Placement,
  };
}
