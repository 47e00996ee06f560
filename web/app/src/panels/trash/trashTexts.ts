import { baseName, parentPath } from "@corvane/shared-types";
import type { TrashEntry } from "@corvane/vault-engine";
import { formatSize, relativeTime } from "../fileRecovery/recoveryTimes";

/** Trash entries newest first, ties by original path in locale order. */
export function sortTrash(entries: readonly TrashEntry[]): TrashEntry[] {
  return [...entries].sort((a, b) => b.trashedAt - a.trashedAt || a.originalPath.localeCompare(b.originalPath));
}

function items(count: number): string {
  return `${count} ${count === 1 ? "item" : "items"}`;
}

/** The trash panel's title: "Trash · <n> items", or "Trash" when empty. */
export function trashTitle(count: number): string {
  return count === 0 ? "Trash" : `Trash · ${items(count)}`;
}

/** An entry's name: the last segment of its original path. */
export function trashName(entry: Pick<TrashEntry, "originalPath">): string {
  return baseName(entry.originalPath) || entry.originalPath;
}

/** The line under an entry's name: its folder, when it had one, how long ago it was deleted, and its size or "folder". */
export function trashDetail(entry: TrashEntry, now: number): string {
  const folder = parentPath(entry.originalPath);
  const size = entry.kind === "dir" ? "folder" : formatSize(entry.size);
  return `${folder !== "" ? folder + " · " : ""}${relativeTime(entry.trashedAt, now)} · ${size}`;
}

/** The question before deleting one entry for good. */
export function deleteOneQuestion(entry: TrashEntry): string {
  return `Permanently delete “${trashName(entry)}”${entry.kind === "dir" ? " and everything in it" : ""}? This cannot be undone.`;
}

/** The question before emptying the trash, and its confirming button. */
export function emptyQuestion(count: number): { message: string; confirm: string } {
  return {
    message: `Permanently delete ${count === 1 ? "the 1 item" : `all ${count} items`} in the trash? This cannot be undone.`,
    confirm: `Delete ${items(count)}`,
  };
}

/** The notice after emptying the trash, with the number the engine answered. */
export function emptiedNotice(count: number): string {
  return `Emptied the trash (${items(count)})`;
}

/** The notice after a restore: the original name, or the new one when the original was taken. */
export function restoredNotice(entry: TrashEntry, restoredPath: string): string {
  return restoredPath === entry.originalPath ? `Restored “${trashName(entry)}”` : `Restored as “${baseName(restoredPath)}” (the original name was taken)`;
}
