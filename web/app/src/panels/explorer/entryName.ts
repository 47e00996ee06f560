import { sanitizeFileName } from "@corvane/shared-types";

/** The characters a file or folder name may not hold, in the order the message lists them. */
export const FORBIDDEN_NAME_CHARACTERS = ["\\", "/", ":", "*", "?", '"', "<", ">", "|", "#", "^", "[", "]"] as const;

const FORBIDDEN = new Set<string>(FORBIDDEN_NAME_CHARACTERS);

/**
 * Checks a name typed into the rename box: the message to show, or null when
 * the name can be used. `extension` is the file's extension with its dot ("" for
 * folders and files without one); `siblingNames` are the names of the other
 * rows in the same folder.
 */
export function validateEntryName(name: string, extension: string, siblingNames: Iterable<string>): string | null {
  if (name.trim() === "") return "Enter a name.";
  for (const character of name) {
    if (FORBIDDEN.has(character)) return "Names cannot contain " + FORBIDDEN_NAME_CHARACTERS.join(" ");
  }
  if (name.endsWith(".") || name.endsWith(" ")) return "Names cannot end with a dot or a space.";
  if (name.startsWith(".")) return "Names cannot start with a dot.";
  if (sanitizeFileName(name) !== name) return "That name is not allowed on Windows.";
  const full = (name + extension).toLowerCase();
  for (const sibling of siblingNames) {
    if (sibling.toLowerCase() === full) return "A file or folder with this name already exists.";
  }
  return null;
}
