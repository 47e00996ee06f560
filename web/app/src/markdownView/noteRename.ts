// What the title field checks before renaming a note, and how it words the
// confirmation when links in other notes will change.
import { baseName } from "@corvane/shared-types";

/** Characters a note name cannot contain, in the order the notice lists them. */
export const FORBIDDEN_NAME_CHARACTERS = ["\\", "/", ":", "*", "?", '"', "<", ">", "|", "#", "^", "[", "]"] as const;

/** The notice shown for a name with a forbidden character. */
export const FORBIDDEN_NAME_NOTICE = "A note name cannot contain " + FORBIDDEN_NAME_CHARACTERS.join(" ");

/** Most affected notes listed in the confirmation. */
export const RENAME_LISTED_NOTES = 5;
/** Longest text shown for one link change. */
const CHANGE_TEXT_MAX = 60;

/** Whether the name holds one of the forbidden characters. */
export function hasForbiddenCharacter(name: string): boolean {
  return FORBIDDEN_NAME_CHARACTERS.some((character) => name.includes(character));
}

/** The link updates a rename would make, as `VaultEngine.previewRename` answers them. */
export interface RenamePreview {
  readonly updates: readonly { readonly file: string; readonly changes: readonly { readonly before: string; readonly after: string }[] }[];
}

/** One affected note in the confirmation: its file name and its first change. */
export interface RenameListing {
  readonly file: string;
  readonly before: string;
  readonly after: string;
}

/** What the confirmation shows. */
export interface RenameConfirmation {
  readonly linkCount: number;
  readonly message: string;
  readonly listed: readonly RenameListing[];
  /** "and N more", or null when every note is listed. */
  readonly more: string | null;
}

const plural = (count: number, word: string): string => `${count} ${word}${count === 1 ? "" : "s"}`;
const cut = (text: string): string => {
  const trimmed = text.trim();
  return trimmed.length > CHANGE_TEXT_MAX ? trimmed.slice(0, CHANGE_TEXT_MAX) : trimmed;
};

/** The confirmation for renaming to `newName`, given the preview of the link updates. */
export function renameConfirmation(newName: string, preview: RenamePreview): RenameConfirmation {
  const touched = preview.updates.filter((update) => update.changes.length > 0);
  const linkCount = touched.reduce((sum, update) => sum + update.changes.length, 0);
  const message = `Renaming to ${newName} will update ${plural(linkCount, "link")} in ${plural(touched.length, "note")}.`;
  const listed = touched.slice(0, RENAME_LISTED_NOTES).map((update) => ({
    file: baseName(update.file),
    before: cut(update.changes[0].before),
    after: cut(update.changes[0].after),
  }));
  const further = touched.length - listed.length;
  return { linkCount, message, listed, more: further > 0 ? `and ${further} more` : null };
}
