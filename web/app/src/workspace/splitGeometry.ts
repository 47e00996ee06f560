/** The smallest share a dragged pane keeps of its container (or half of its pair when that is less). */
export const DRAG_MIN_SHARE = 0.08;

/**
 * The new shares of two neighbouring panes after a divider moved by `distance`
 * pixels in a container `containerSize` pixels long: the pair's total stays,
 * and neither pane goes below min(0.08, half of the pair).
 */
export function dragPairShares(first: number, second: number, distance: number, containerSize: number): [number, number] {
  const pair = first + second;
  const floor = Math.min(DRAG_MIN_SHARE, pair / 2);
  const moved = containerSize > 0 ? first + distance / containerSize : first;
  const clamped = Math.min(pair - floor, Math.max(floor, moved));
  return [clamped, pair - clamped];
}

/** Divider percent for the first pane of a pair, between 5 and 95. */
export function dividerPercent(first: number, second: number): number {
  const pair = first + second;
  const percent = pair > 0 ? (first / pair) * 100 : 50;
  return Math.min(95, Math.max(5, percent));
}
