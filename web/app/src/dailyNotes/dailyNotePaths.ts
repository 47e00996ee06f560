import { formatDate, parseDate, type DailyNotesSettings } from "@corvane/core";
import { isSameOrInside, joinVaultPath, sanitizeFileName } from "@corvane/shared-types";

/** What daily-note names depend on. */
export type DailyNoteNaming = Pick<DailyNotesSettings, "folder" | "format">;

const UNLINKABLE = /[#^|[\]]/g;
const NOTE_EXTENSION = /\.md$/i;

/**
 * The vault path of the daily note for a date: the date formatted by the
 * pattern, split at "/" into sub-folders and a file name, each piece made a
 * safe file name, under the daily-notes folder. No piece can leave the folder.
 */
export function dailyNotePath(settings: DailyNoteNaming, date: Date): string {
  const pieces = formatDate(date, settings.format)
    .split("/")
    .filter((piece) => piece.trim() !== "")
    .map((piece) => sanitizeFileName(piece.replace(UNLINKABLE, " ").replace(/\s+/g, " ")));
  const name = pieces.pop() ?? "Untitled";
  return joinVaultPath(settings.folder, ...pieces, name + ".md");
}

/**
 * The date a path stands for under the current settings, or null. Only a path
 * that `dailyNotePath` gives back exactly counts: a name that matches the
 * pattern loosely (letter case, extra characters, ".MD") is no daily note.
 */
export function dailyNoteDate(settings: DailyNoteNaming, path: string): Date | null {
  if (!NOTE_EXTENSION.test(path)) return null;
  const folder = settings.folder;
  if (folder !== "" && (path === folder || !isSameOrInside(folder, path))) return null;
  const inside = folder === "" ? path : path.slice(folder.length + 1);
  const date = parseDate(inside.replace(NOTE_EXTENSION, ""), settings.format);
  if (!date) return null;
  try {
    return dailyNotePath(settings, date) === path ? date : null;
  } catch {
    return null;
  }
}
