import { sanitizeFileName } from "@corvane/shared-types";

/** Where a typed "folder/name" puts a new note: safe folder names and a safe note name (empty: create nothing). */
export interface NewNoteQuery {
  readonly folderParts: readonly string[];
  readonly name: string;
}

const MARKDOWN_EXTENSION = /\.md$/i;
/** Characters that would cut a wikilink to the note short; the engine blanks them in names too. */
const LINK_BREAKING = /[#^|[\]]/g;

function safePart(part: string): string {
  return sanitizeFileName(part.replace(LINK_BREAKING, " "), "");
}

/**
 * Reads a name typed into the quick switcher as a new note's place: parts
 * split at "/" and "\", trimmed, empty ones dropped; the last is the name
 * (without a final ".md" in any letter case); every part made a safe file name,
 * so "..", device names and forbidden characters never reach a path, and the
 * characters that break a wikilink (# ^ | [ ]) become blanks. Folder
 * parts that come out empty are dropped; an empty name means nothing to create.
 */
export function parseNewNoteQuery(text: string): NewNoteQuery {
  const parts = text
    .split(/[/\\]/)
    .map((part) => part.trim())
    .filter((part) => part !== "");
  const last = parts.pop() ?? "";
  const name = safePart(last.replace(MARKDOWN_EXTENSION, ""));
  const folderParts = parts.map(safePart).filter((part) => part !== "");
  return { folderParts, name };
}
