import type { BookmarkItem } from "./bookmarkItems";
import { findBookmark, isWithin } from "./bookmarkTree";

/** Where over a row a dragged bookmark would land. */
export type BookmarkDropZone = "before" | "after" | "into";

/** The share of a group row's height at its top (and bottom) that means before (after); the middle means into. */
const GROUP_EDGE_SHARE = 0.25;

/** The zone under the pointer: quarters for groups (before, into, after), halves for other rows. */
export function bookmarkDropZone(isGroup: boolean, offsetY: number, height: number): BookmarkDropZone {
  if (!isGroup) return offsetY < height / 2 ? "before" : "after";
  if (offsetY < height * GROUP_EDGE_SHARE) return "before";
  if (offsetY > height * (1 - GROUP_EDGE_SHARE)) return "after";
  return "into";
}

/**
 * Where `move` should put a dragged bookmark dropped on a row, or null when the
 * drop is refused (onto itself, or a group into or beside its own contents).
 * Indexes count after the dragged item has been taken out of its list.
 */
export function bookmarkDropTarget(
  items: readonly BookmarkItem[],
  draggedId: string,
  targetId: string,
  zone: BookmarkDropZone,
): { groupId: string | undefined; index: number } | null {
  if (draggedId === targetId) return null;
  const dragged = findBookmark(items, draggedId);
  const target = findBookmark(items, targetId);
  if (!dragged || !target || isWithin(dragged.item, targetId)) return null;
  if (zone === "into") {
    if (target.item.type !== "group") return null;
    const inside = target.item.items.some((child) => child.id === draggedId);
    return { groupId: targetId, index: target.item.items.length - (inside ? 1 : 0) };
  }
  let index = target.index + (zone === "after" ? 1 : 0);
  if (dragged.siblings === target.siblings && dragged.index < target.index) index -= 1;
  return { groupId: target.groupId, index };
}
