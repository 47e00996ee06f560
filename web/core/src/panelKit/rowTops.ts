/** Row tops as prefix sums of the heights (negative heights count as 0); the last entry is the total. */
export function rowTops<T>(items: readonly T[], rowHeight: (item: T, index: number) => number): number[] {
  const tops = new Array<number>(items.length + 1);
  tops[0] = 0;
  for (let index = 0; index < items.length; index += 1) {
    const height = rowHeight(items[index]!, index);
    tops[index + 1] = tops[index]! + (height > 0 ? height : 0);
  }
  return tops;
}

/** The index of the row containing `offset` (binary search over the tops); clamped to the rows. */
export function rowAt(tops: readonly number[], offset: number): number {
  const count = tops.length - 1;
  if (count <= 0) return -1;
  let low = 0;
  let high = count - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (tops[middle]! <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

/** The rows to draw for a scroll position: from the row at top − overscan to the row at bottom + overscan. */
export function visibleRows(tops: readonly number[], scrollTop: number, viewport: number, overscan: number): [number, number] {
  if (tops.length <= 1) return [0, -1];
  return [rowAt(tops, scrollTop - overscan), rowAt(tops, scrollTop + viewport + overscan)];
}

/**
 * Scrolls `node` the least that shows the whole row `index` (or its top, when
 * the row is taller than the view); `height` stands in for the node's own
 * height before it has one. Answers whether it scrolled.
 */
export function scrollRowIntoView(node: HTMLElement, tops: readonly number[], index: number, height: number): boolean {
  const top = tops[index]!;
  const bottom = tops[index + 1]!;
  const view = node.clientHeight || height;
  if (top < node.scrollTop) node.scrollTop = top;
  else if (bottom > node.scrollTop + view) node.scrollTop = bottom - view;
  else return false;
  return true;
}
