import { baseName, parentPath, stemName } from "@corvane/shared-types";
import type { BookmarkItem } from "./bookmarkItems";

/** The name a bookmark shows: its custom title, else its file's stem, its folder's name, its heading, query or group title. */
export function bookmarkDisplayName(item: BookmarkItem): string {
  if (item.type === "group") return item.title;
  if (item.title !== undefined) return item.title;
  switch (item.type) {
    case "file":
    case "canvas":
      return stemName(item.path);
    case "folder":
      return baseName(item.path);
    case "heading":
      return item.heading;
    case "search":
      return item.query;
  }
}

/** The second text of a row: a heading's note, a path's parent folder, "Search" for a search; nothing for groups. */
export function bookmarkSecondaryText(item: BookmarkItem): string {
  switch (item.type) {
    case "heading":
      return stemName(item.path);
    case "file":
    case "canvas":
    case "folder":
      return parentPath(item.path);
    case "search":
      return "Search";
    case "group":
      return "";
  }
}

/** The icon of a bookmark row; an expanded group shows an open folder. */
export function bookmarkIcon(item: BookmarkItem, expanded: boolean): string {
  switch (item.type) {
    case "file":
      return "file-text";
    case "canvas":
      return "canvas";
    case "folder":
      return "folder";
    case "heading":
      return "heading";
    case "search":
      return "search";
    case "group":
      return expanded ? "folder-open" : "folder";
  }
}

/** Whether a bookmark's target is gone: a file, canvas or heading whose path is not indexed, or a folder that is not a vault folder. */
export function isBookmarkMissing(item: BookmarkItem, vault: { entryExists(path: string): boolean; hasFolder(path: string): boolean }): boolean {
  switch (item.type) {
    case "file":
    case "canvas":
    case "heading":
      return !vault.entryExists(item.path);
    case "folder":
      return !vault.hasFolder(item.path);
    default:
      return false;
  }
}
