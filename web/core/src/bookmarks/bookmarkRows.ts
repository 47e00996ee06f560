import type { BookmarkItem } from "./bookmarkItems";

/** One row of the bookmarks tree as the panel draws it. */
export interface BookmarkRow {
  readonly item: BookmarkItem;
  readonly depth: number;
  /** The group holding the item; undefined at the top level. */
  readonly parentId: string | undefined;
  readonly index: number;
  readonly siblings: number;
  /** A group with at least one item. */
  readonly hasChildren: boolean;
  /** Has children and is not collapsed. */
  readonly expanded: boolean;
}

/** The visible rows, depth first; the contents of collapsed groups are left out. */
export function bookmarkRows(items: readonly BookmarkItem[], collapsed: ReadonlySet<string>): BookmarkRow[] {
  const rows: BookmarkRow[] = [];
  const walk = (list: readonly BookmarkItem[], depth: number, parentId: string | undefined) => {
    list.forEach((item, index) => {
      const hasChildren = item.type === "group" && item.items.length > 0;
      const expanded = hasChildren && !collapsed.has(item.id);
      rows.push({ item, depth, parentId, index, siblings: list.length, hasChildren, expanded });
      if (expanded && item.type === "group") walk(item.items, depth + 1, item.id);
    });
  };
  walk(items, 0, undefined);
  return rows;
}
