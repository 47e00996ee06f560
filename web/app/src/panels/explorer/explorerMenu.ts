import type { MenuEntry } from "@corvane/ui";
import { createCanvasIn, createFolderIn, createNoteIn } from "./explorerCreate";
import type { ExplorerContext } from "./explorerContext";
import { rowFolder } from "./explorerDrag";
import type { ExplorerRow } from "./explorerRows";

/** The row actions that live outside the menu's own module: the view's open, rename and side services. */
export interface ExplorerMenuActions {
  isModuleEnabled(id: string): boolean;
  openInNewTab(path: string): void;
  openToTheRight(path: string): void;
  rename(path: string): void;
  /** Absent while no icon picker is available. */
  setIcon?(path: string): void;
  duplicate(path: string): void;
  moveTo(path: string): void;
  /** Absent while no bookmarks store is available. */
  bookmark?(row: ExplorerRow): void;
  copyPath(path: string): void;
  remove(row: ExplorerRow): void;
}

const SEPARATOR: MenuEntry = { type: "separator" };

/** The "New ..." entries for a folder. */
function creationEntries(ctx: ExplorerContext, actions: ExplorerMenuActions, folder: string): MenuEntry[] {
  const entries: MenuEntry[] = [
    { id: "new-note", label: "New note", icon: "file-plus", onSelect: () => void createNoteIn(ctx, folder) },
    { id: "new-folder", label: "New folder", icon: "folder-plus", onSelect: () => void createFolderIn(ctx, folder) },
  ];
  if (actions.isModuleEnabled("canvas")) {
    entries.push({ id: "new-canvas", label: "New canvas", icon: "canvas", onSelect: () => void createCanvasIn(ctx, folder) });
  }
  return entries;
}

/** The context menu of the empty area (null) or of a row. */
export function explorerMenu(ctx: ExplorerContext, actions: ExplorerMenuActions, row: ExplorerRow | null): MenuEntry[] {
  if (!row) return creationEntries(ctx, actions, "");
  const isFile = row.kind === "file";
  const entries: MenuEntry[] = [...creationEntries(ctx, actions, rowFolder(row)), SEPARATOR];
  if (isFile) {
    entries.push(
      { id: "open-tab", label: "Open in new tab", icon: "plus", onSelect: () => actions.openInNewTab(row.path) },
      { id: "open-right", label: "Open to the right", icon: "split-right", onSelect: () => actions.openToTheRight(row.path) },
      SEPARATOR,
    );
  }
  entries.push({ id: "rename", label: "Rename...", icon: "edit", shortcut: "F2", onSelect: () => actions.rename(row.path) });
  const setIcon = actions.setIcon;
  if (isFile && row.entry?.category === "note" && setIcon) {
    entries.push({ id: "set-icon", label: "Set icon...", icon: "sparkle", onSelect: () => setIcon(row.path) });
  }
  if (isFile) entries.push({ id: "duplicate", label: "Make a copy", icon: "copy", onSelect: () => actions.duplicate(row.path) });
  entries.push({ id: "move", label: "Move to...", icon: "folder-open", onSelect: () => actions.moveTo(row.path) });
  const bookmark = actions.bookmark;
  if (actions.isModuleEnabled("bookmarks") && bookmark) {
    entries.push({ id: "bookmark", label: "Add to bookmarks", icon: "bookmark", onSelect: () => bookmark(row) });
  }
  entries.push(
    { id: "copy-path", label: "Copy path", icon: "link", onSelect: () => actions.copyPath(row.path) },
    SEPARATOR,
    { id: "delete", label: "Delete", icon: "trash", danger: true, shortcut: "Delete", onSelect: () => actions.remove(row) },
  );
  return entries;
}
