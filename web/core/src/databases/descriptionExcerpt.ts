import { splitFrontmatter } from "@corvane/markdown";

/** Characters the header's description is shortened to by default. */
export const DESCRIPTION_MAX = 220;

const SKIPPED_START = /^(?:#{1,6} |```|~~~|---|:::|\|)/;

/** The first prose paragraph of a note's body as plain text, cut to `max` characters with "…". */
export function descriptionExcerpt(text: string, max = DESCRIPTION_MAX): string {
  const { body } = splitFrontmatter(text);
  const paragraph = body
    .split(/\n[ \t]*\n/)
    .map((part) => part.trim())
    .find((part) => part !== "" && !SKIPPED_START.test(part));
  if (paragraph === undefined) return "";
  const plain = paragraph
    .replace(/!?\[\[([^\]|]*)\|([^\]]*)\]\]/g, "$2")
    .replace(/!?\[\[([^\]]*)\]\]/g, "$1")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/[*_~`>]/g, "")
    .replace(/\s+/g, " ")
    .trim();
  if (plain.length <= max) return plain;
  return plain.slice(0, max - 1).trimEnd() + "…";
}
