import { splitFrontmatter } from "@corvane/markdown";

/** The longest snippet of a note, in characters, the ellipsis included. */
export const SNIPPET_MAX_CHARS = 110;
/** A line is cut to this many characters before its markup is removed, so one huge line costs little. */
const LINE_SCAN_MAX_CHARS = SNIPPET_MAX_CHARS * 20;
const ELLIPSIS = "…";

const FENCE = /^(```|~~~)/;
const HEADING = /^#{1,6}(\s|$)/;
const RULE = /^-{3,}$/;
const TOGGLE = /^:::toggle\s+(.*)$/;
const QUOTE = /^>(?:\s+|$)(?:\[![^\]]*\][+-]?(?:\s+|$))?/;
const LIST = /^(?:[-*+]|\d+[.)])(?:\s+\[.\])?(?:\s+|$)/;
const WIKI_LINK = /!?\[\[([^\]|]*)(?:\|([^\]]*))?\]\]/g;
const MARKDOWN_LINK = /!?\[([^\]]*)\]\([^)]*\)/g;
const EMPHASIS = /\*\*|__|==|~~|`|\*|_/g;

/** One body line without its block markers, links and emphasis; empty when nothing readable is left. */
function plainLine(line: string): string {
  const toggle = TOGGLE.exec(line);
  if (toggle) return toggle[1].trim();
  if (line.startsWith(":::")) return "";
  return line
    .replace(QUOTE, "")
    .replace(LIST, "")
    .replace(WIKI_LINK, (_match, target: string, alias: string | undefined) => alias ?? target)
    .replace(MARKDOWN_LINK, "$1")
    .replace(EMPHASIS, "")
    .trim();
}

/**
 * A short plain-text preview of a note: the readable lines of its body (code,
 * headings, rules and table rows skipped, markup removed) joined with spaces,
 * at most 110 characters, cut with "…" when longer.
 */
export function noteSnippet(text: string): string {
  const { body } = splitFrontmatter(text);
  const parts: string[] = [];
  let length = 0;
  let inCode = false;
  let start = 0;
  while (start <= body.length && length < SNIPPET_MAX_CHARS) {
    const end = body.indexOf("\n", start);
    const stop = end < 0 ? body.length : end;
    const line = body.slice(start, Math.min(stop, start + LINE_SCAN_MAX_CHARS)).trim();
    start = stop + 1;
    if (FENCE.test(line)) {
      inCode = !inCode;
      continue;
    }
    if (inCode || line === "" || HEADING.test(line) || RULE.test(line) || line.startsWith("|")) continue;
    const plain = plainLine(line);
    if (plain === "") continue;
    parts.push(plain);
    length += plain.length + (parts.length > 1 ? 1 : 0);
  }
  const joined = parts.join(" ");
  if (joined.length <= SNIPPET_MAX_CHARS) return joined;
  return joined.slice(0, SNIPPET_MAX_CHARS - 1).trimEnd() + ELLIPSIS;
}
