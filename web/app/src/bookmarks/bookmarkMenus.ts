import { findBookmark, type BookmarkItem, type BookmarkRow, type GroupBookmark, type NewBookmark } from "@corvane/core";
import { baseName, isNotePath, parentPath, stemName } from "@corvane/shared-types";
import type { MenuEntry } from "@corvane/ui";

/** The most headings the "Bookmark a heading" submenu lists. */
const MAX_HEADINGS = 80;
const EM_SPACE = "\u2003";

/** What the "Add bookmark" menu is built from. */
export interface AddMenuSource {
  activeFile: string | null;
  headings: readonly { level: number; text: string }[];
  searchQuery: string | null;
  isBookmarked: (path: string, heading?: string) => boolean;
  add: (item: NewBookmark) => void;
  newGroup: () => void;
}

/** The entries of the toolbar's "Add bookmark" menu. */
export function addBookmarkMenu(source: AddMenuSource): MenuEntry[] {
  const { activeFile, headings, searchQuery, isBookmarked, add } = source;
  const note = activeFile !== null && isNotePath(activeFile) ? activeFile : null;
  const folder = activeFile === null ? "" : parentPath(activeFile);
  const headingItems: MenuEntry[] = headings.slice(0, MAX_HEADINGS).map((heading, index) => ({
    id: `heading-${index}`,
    label: EM_SPACE.repeat(Math.max(0, heading.level - 1)) + heading.text,
    disabled: note === null || isBookmarked(note, heading.text),
    onSelect: () => note !== null && add({ type: "heading", path: note, heading: heading.text }),
  }));
  return [
    {
      id: "file",
      label: activeFile === null ? "Bookmark current note" : `Bookmark “${stemName(activeFile)}”`,
      icon: "file-text",
      disabled: activeFile === null || isBookmarked(activeFile),
      onSelect: () => activeFile !== null && add({ type: "file", path: activeFile }),
    },
    {
      id: "heading",
      label: "Bookmark a heading",
      icon: "heading",
      disabled: note === null || headingItems.length === 0,
      items: headingItems,
    },
    {
      id: "folder",
      label: folder === "" ? "Bookmark current folder" : `Bookmark folder “${baseName(folder)}”`,
      icon: "folder",
      disabled: folder === "" || isBookmarked(folder),
      onSelect: () => folder !== "" && add({ type: "folder", path: folder }),
    },
    {
      id: "search",
      label: "Bookmark current search",
      icon: "search",
      disabled: searchQuery === null,
      onSelect: () => searchQuery !== null && add({ type: "search", query: searchQuery }),
    },
    { type: "separator" },
    { id: "group", label: "New group", icon: "folder-plus", onSelect: source.newGroup },
  ];
}

/** What a row's menu does. */
export interface RowMenuActions {
  open: (row: BookmarkRow, newTab: boolean) => void;
  rename: (row: BookmarkRow) => void;
  moveBy: (row: BookmarkRow, step: -1 | 1) => void;
  moveTo: (row: BookmarkRow, groupId: string | undefined) => void;
  remove: (row: BookmarkRow) => void;
}

/** Every group the item may move into, with its depth: not its own group, not itself, nothing inside it. */
function groupTargets(items: readonly BookmarkItem[], row: BookmarkRow): Array<{ group: GroupBookmark; depth: number }> {
  const targets: Array<{ group: GroupBookmark; depth: number }> = [];
  const walk = (list: readonly BookmarkItem[], depth: number) => {
    for (const item of list) {
      if (item.type !== "group" || item.id === row.item.id) continue;
      if (item.id !== row.parentId) targets.push({ group: item, depth });
      walk(item.items, depth + 1);
    }
  };
  walk(items, 0);
  return targets;
}

/** The entries of a row's menu (also its context menu). */
export function bookmarkRowMenu(items: readonly BookmarkItem[], row: BookmarkRow, actions: RowMenuActions): MenuEntry[] {
  const item = row.item;
  const entries: MenuEntry[] = [];
  if (item.type !== "group") {
    entries.push({ id: "open", label: "Open", icon: "external", onSelect: () => actions.open(row, false) });
    if (item.type === "file" || item.type === "heading" || item.type === "canvas") {
      entries.push({ id: "open-tab", label: "Open in new tab", onSelect: () => actions.open(row, true) });
    }
    entries.push({ type: "separator" });
  }
  const moveTargets: MenuEntry[] = [];
  if (row.parentId !== undefined && findBookmark(items, row.parentId)) {
    moveTargets.push({ id: "move-top", label: "Top level", onSelect: () => actions.moveTo(row, undefined) });
  }
  for (const { group, depth } of groupTargets(items, row)) {
    moveTargets.push({ id: `move-${group.id}`, label: EM_SPACE.repeat(depth) + (group.title || "Group"), onSelect: () => actions.moveTo(row, group.id) });
  }
  entries.push(
    { id: "rename", label: "Rename…", icon: "edit", onSelect: () => actions.rename(row) },
    { id: "up", label: "Move up", icon: "arrow-up", disabled: row.index === 0, onSelect: () => actions.moveBy(row, -1) },
    { id: "down", label: "Move down", icon: "arrow-down", disabled: row.index >= row.siblings - 1, onSelect: () => actions.moveBy(row, 1) },
    { id: "move-to", label: "Move to group", disabled: moveTargets.length === 0, items: moveTargets },
    { type: "separator" },
    { id: "remove", label: "Remove bookmark", icon: "trash", danger: true, onSelect: () => actions.remove(row) },
  );
  return entries;
}
