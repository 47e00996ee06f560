/** Where a dragged tab lands on a group's body: a half of it, or all of it. */
export type DropZone = "center" | "left" | "right" | "top" | "bottom";

/** A rectangle as `getBoundingClientRect` answers it. */
export interface RectLike {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Within this fraction of an edge the drop splits toward that edge. */
const EDGE_FRACTION = 0.25;

/**
 * The drop zone under a pointer at (x, y) over `rect`: the nearest edge when
 * it is within a quarter of the size (ties go to left, right, top, bottom),
 * else the centre.
 */
export function dropZoneAt(rect: RectLike, x: number, y: number): DropZone {
  const across = rect.width > 0 ? (x - rect.left) / rect.width : 0.5;
  const down = rect.height > 0 ? (y - rect.top) / rect.height : 0.5;
  const distances: [DropZone, number][] = [
    ["left", across],
    ["right", 1 - across],
    ["top", down],
    ["bottom", 1 - down],
  ];
  let nearest = distances[0]!;
  for (const candidate of distances) if (candidate[1] < nearest[1]) nearest = candidate;
  return nearest[1] > EDGE_FRACTION ? "center" : nearest[0];
}

/** Where a tab dropped at `x` goes in a strip: before the first tab whose middle is right of x, else after the last. */
export function tabInsertIndex(tabs: readonly Pick<RectLike, "left" | "width">[], x: number): number {
  const index = tabs.findIndex((tab) => tab.left + tab.width / 2 > x);
  return index < 0 ? tabs.length : index;
}

/**
 * The index a tab takes when it moves within its own strip: leaving its old
 * place shifts the later places down by one.
 */
export function sameGroupInsertIndex(index: number, oldIndex: number | null): number {
  return oldIndex !== null && oldIndex < index ? index - 1 : index;
}
