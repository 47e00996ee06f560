// Cutting one heading's section or one block out of a note, for embeds that
// name a subpath.

import { parseNote, slugifyHeading } from "@corvane/markdown";
import type { LinkSubpath } from "@corvane/markdown";

const ATX_HEADING_LINE = /^#{1,6}[ \t]/;

/** The part of `text` that `subpath` names, and whether it was found. */
export function extractSection(text: string, subpath: LinkSubpath | undefined, path: string): { text: string; found: boolean } {
  if (!subpath || (!("heading" in subpath) && !("block" in subpath))) return { text, found: true };
  const parsed = parseNote(text, { path });
  const lines = text.split("\n");
  if ("heading" in subpath) {
    const wanted = subpath.heading.trim().toLowerCase();
    const wantedSlug = slugifyHeading(subpath.heading);
    const index = parsed.headings.findIndex(
      (heading) => heading.text.trim().toLowerCase() === wanted || heading.slug === wantedSlug,
    );
    if (index < 0) return { text: "", found: false };
    const heading = parsed.headings[index];
    const next = parsed.headings.slice(index + 1).find((later) => later.level <= heading.level);
    const end = next ? next.line : lines.length;
    return { text: lines.slice(heading.line, end).join("\n"), found: true };
  }
  const block = parsed.blocks.find((candidate) => candidate.id === subpath.block);
  if (!block) return { text: "", found: false };
  let first = block.line;
  while (first > 0 && lines[first - 1].trim() !== "" && !ATX_HEADING_LINE.test(lines[first - 1])) first--;
  let last = block.line;
  while (last + 1 < lines.length && lines[last + 1].trim() !== "") last++;
  return { text: lines.slice(first, last + 1).join("\n"), found: true };
}
