import { normalizeVaultPath } from "@corvane/shared-types";
import { errorText } from "./errorText";

/** Longer folder paths are refused: no file system keeps them, and the field would only hold them. */
export const MAX_FOLDER_PATH_LENGTH = 1024;

/** The message for an empty folder where one is needed. */
export const EMPTY_FOLDER_MESSAGE = "Enter a folder name.";
/** The message for a folder whose name starts with a dot. */
export const HIDDEN_FOLDER_MESSAGE = "Folders that start with a dot are hidden from Corvane.";

/** A folder typed by the user, read as a vault path: the normalised path, or the message that refuses it. */
export type FolderReading = { ok: true; path: string } | { ok: false; message: string };

/**
 * Reads a typed folder the way the folder fields commit it: trimmed and
 * normalised by the vault's path rules. An absolute path is refused rather
 * than quietly read as one inside the vault.
 */
export function readFolderPath(text: string, allowEmpty: boolean): FolderReading {
  const trimmed = text.trim();
  if (trimmed.length > MAX_FOLDER_PATH_LENGTH) return { ok: false, message: "That folder path is too long." };
  if (trimmed.startsWith("/") || trimmed.startsWith("\\")) return { ok: false, message: "Enter a folder inside the vault, without a leading slash." };
  let path: string;
  try {
    path = normalizeVaultPath(trimmed);
  } catch (error) {
    return { ok: false, message: errorText(error) };
  }
  if (path === "" && !allowEmpty) return { ok: false, message: EMPTY_FOLDER_MESSAGE };
  if (path.startsWith(".")) return { ok: false, message: HIDDEN_FOLDER_MESSAGE };
  return { ok: true, path };
}
