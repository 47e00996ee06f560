// The pieces of the note grammar the renderer builds on, in the form the
// renderer uses them.

import { locateFrontmatter, scanMarkdown } from "../grammar/index";

export {
  HeadingSlugger,
  classifyLinkDestination,
  hasUrlScheme,
  inlineToPlainText,
  parseWikilink,
  slugifyHeading,
  type LinkSubpath,
} from "../grammar/index";

/** Where the body of a note begins (after the frontmatter, or after a byte-order mark). */
export function bodyStartOf(text: string): number {
  return locateFrontmatter(text).bodyStart;
}

/** The comment ranges [start, end) of a body, as the grammar's scanner finds them (code and math aside). */
export function findCommentRanges(body: string): Array<[number, number]> {
  return scanMarkdown(body, 0, 0, { collectSkips: true })
    .skips.filter((skip) => skip.kind === "comment")
    .map((skip) => [skip.start, skip.end]);
}
