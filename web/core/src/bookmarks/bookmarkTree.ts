import { isSameOrInside } from "@corvane/shared-types";
import { hasPath, type BookmarkItem, type GroupBookmark } from "./bookmarkItems";

/** Where an item sits: its group (undefined at the top level) and its index in that list. */
export interface BookmarkPlace {
  readonly item: BookmarkItem;
  readonly groupId: string | undefined;
  readonly index: number;
  readonly siblings: readonly BookmarkItem[];
}

/** Finds an item anywhere in the tree, depth first. */
export function findBookmark(items: readonly BookmarkItem[], id: string, groupId?: string): BookmarkPlace | undefined {
  for (let index = 0; index < items.length; index++) {
    const item = items[index];
    if (item.id === id) return { item, groupId, index, siblings: items };
    if (item.type === "group") {
      const found = findBookmark(item.items, id, item.id);
      if (found) return found;
    }
  }
  return undefined;
}

/** Every id of the tree. */
export function bookmarkIds(items: readonly BookmarkItem[], into = new Set<string>()): Set<string> {
  for (const item of items) {
    into.add(item.id);
    if (item.type === "group") bookmarkIds(item.items, into);
  }
  return into;
}

/** Whether `id` is the group itself or lies anywhere inside it. */
export function isWithin(group: BookmarkItem, id: string): boolean {
  if (group.id === id) return true;
  return group.type === "group" && group.items.some((child) => isWithin(child, id));
}

/** The first item, depth first, that `test` accepts. */
export function findFirst(items: readonly BookmarkItem[], test: (item: BookmarkItem) => boolean): BookmarkItem | undefined {
  for (const item of items) {
    if (test(item)) return item;
    if (item.type === "group") {
      const found = findFirst(item.items, test);
      if (found) return found;
    }
  }
  return undefined;
}

/** The tree with one item replaced by what `change` makes of it; the same tree when nothing changed. */
export function mapBookmark(items: readonly BookmarkItem[], id: string, change: (item: BookmarkItem) => BookmarkItem): readonly BookmarkItem[] {
  let changed = false;
  const next = items.map((item) => {
    if (item.id === id) {
      const replaced = change(item);
      changed ||= replaced !== item;
      return replaced;
    }
    if (item.type !== "group") return item;
    const children = mapBookmark(item.items, id, change);
    if (children === item.items) return item;
    changed = true;
    return { ...item, items: children };
  });
  return changed ? next : items;
}

/** The tree without the item; the same tree when it is not there. */
export function removeBookmark(items: readonly BookmarkItem[], id: string): readonly BookmarkItem[] {
  const index = items.findIndex((item) => item.id === id);
  if (index >= 0) return [...items.slice(0, index), ...items.slice(index + 1)];
  let changed = false;
  const next = items.map((item) => {
    if (item.type !== "group") return item;
    const children = removeBookmark(item.items, id);
    if (children === item.items) return item;
    changed = true;
    return { ...item, items: children };
  });
  return changed ? next : items;
}

function clampIndex(index: number | undefined, length: number): number {
  if (index === undefined || !Number.isFinite(index)) return length;
  return Math.min(length, Math.max(0, Math.floor(index)));
}

/** The tree with the item inserted into a group at an index (clamped; the end when absent), or at the top level when the group does not exist. */
export function insertBookmark(items: readonly BookmarkItem[], item: BookmarkItem, groupId?: string, index?: number): readonly BookmarkItem[] {
  const group = groupId === undefined ? undefined : findBookmark(items, groupId);
  if (!group || group.item.type !== "group") {
    const at = clampIndex(index, items.length);
    return [...items.slice(0, at), item, ...items.slice(at)];
  }
  return mapBookmark(items, groupId!, (found) => {
    const children = (found as GroupBookmark).items;
    const at = clampIndex(index, children.length);
    return { ...(found as GroupBookmark), items: [...children.slice(0, at), item, ...children.slice(at)] };
  });
}

/** The tree with every path bookmark at or under `oldPath` moved under `newPath`. */
export function rebaseBookmarks(items: readonly BookmarkItem[], oldPath: string, newPath: string): readonly BookmarkItem[] {
  let changed = false;
  const next = items.map((item): BookmarkItem => {
    if (item.type === "group") {
      const children = rebaseBookmarks(item.items, oldPath, newPath);
      if (children === item.items) return item;
      changed = true;
      return { ...item, items: children };
    }
    if (!hasPath(item) || oldPath === "" || !isSameOrInside(oldPath, item.path)) return item;
    changed = true;
    return { ...item, path: item.path === oldPath ? newPath : newPath + item.path.slice(oldPath.length) };
  });
  return changed ? next : items;
}
