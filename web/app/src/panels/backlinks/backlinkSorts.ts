import { comparePathNames } from "@corvane/shared-types";

/** The orders the backlinks panel offers for its source notes. */
export const BACKLINK_SORTS = [
  { id: "name-az", label: "File name (A to Z)" },
  { id: "name-za", label: "File name (Z to A)" },
  { id: "most-mentions", label: "Most mentions first" },
  { id: "recent", label: "Recently modified first" },
] as const;

/** One of the backlinks panel's sort modes. */
export type BacklinkSort = (typeof BACKLINK_SORTS)[number]["id"];

/** The sort mode a stored view state names, "name-az" for anything else. */
export function backlinkSortOf(value: unknown): BacklinkSort {
  return BACKLINK_SORTS.some((sort) => sort.id === value) ? (value as BacklinkSort) : "name-az";
}

/** A source note as the sort sees it. */
export interface SortableSource {
  readonly source: string;
  readonly sourceTitle: string;
  readonly count: number;
}

/** Sorts source notes by a mode; `mtimeOf` answers 0 for a file the index does not hold. */
export function sortSources<T extends SortableSource>(items: readonly T[], sort: BacklinkSort, mtimeOf: (path: string) => number): T[] {
  const byTitle = (a: T, b: T) => comparePathNames(a.sourceTitle, b.sourceTitle) || comparePathNames(a.source, b.source);
  const sorted = [...items];
  switch (sort) {
    case "name-az":
      return sorted.sort(byTitle);
    case "name-za":
      return sorted.sort((a, b) => byTitle(b, a));
    case "most-mentions":
      return sorted.sort((a, b) => b.count - a.count || byTitle(a, b));
    case "recent": {
      const times = new Map(items.map((item) => [item.source, mtimeOf(item.source)]));
      return sorted.sort((a, b) => times.get(b.source)! - times.get(a.source)! || byTitle(a, b));
    }
  }
}

/**
 * Orders source notes that arrive sorted by title, then by path (as the
 * engine's backlinks do), without comparing names again: the name orders keep
 * or reverse them, and the others sort stably by their key, so that ties stay
 * in title order. `mtimeOf` is asked once per source.
 */
export function orderTitleSorted<T extends SortableSource>(items: readonly T[], sort: BacklinkSort, mtimeOf: (path: string) => number): T[] {
  switch (sort) {
    case "name-az":
      return [...items];
    case "name-za":
      return [...items].reverse();
    case "most-mentions":
      return [...items].sort((a, b) => b.count - a.count);
    case "recent": {
      const times = new Map(items.map((item) => [item.source, mtimeOf(item.source)]));
      return [...items].sort((a, b) => times.get(b.source)! - times.get(a.source)!);
    }
  }
}
