import { LineIndex } from "./lineIndex";
import type { LinkSize, LinkSubpath, NoteLink } from "./types";

/** The size an embed may end with: 1 to 5 digits, optionally "x" and 1 to 5 digits. */
export const LINK_SIZE_PATTERN = /^(\d{1,5})(?:x(\d{1,5}))?$/;

const URL_SCHEME = /^[A-Za-z][A-Za-z0-9+.-]+:/;
const PERCENT_RUN = /(?:%[0-9A-Fa-f]{2})+/g;
const ESCAPED_PUNCTUATION = /\\([!-/:-@[-`{-~])/g;

/** Where a Markdown link destination points: outside the vault (kept whole) or at a vault path. */
export type LinkDestination =
  | { external: true; target: string }
  | { external: false; target: string; subpath?: LinkSubpath };

/** The heading or block named after a link's "#", or undefined when there is none. */
export function parseLinkSubpath(text: string): LinkSubpath | undefined {
  const trimmed = text.trim();
  if (trimmed === "") return undefined;
  if (trimmed.startsWith("^")) {
    const block = trimmed.slice(1).trim();
    return block ? { block } : undefined;
  }
  if (!trimmed.includes("#")) return { heading: trimmed };
  const pieces = trimmed
    .split("#")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
  return pieces.length > 0 ? { heading: pieces[pieces.length - 1] } : undefined;
}

/** Whether the text begins with a URL scheme of two or more characters and a colon. */
export function hasUrlScheme(text: string): boolean {
  return URL_SCHEME.test(text);
}

function utf8SequenceLength(leadByte: number): number {
  if (leadByte < 0x80) return 1;
  if (leadByte >= 0xc2 && leadByte <= 0xdf) return 2;
  if (leadByte >= 0xe0 && leadByte <= 0xef) return 3;
  if (leadByte >= 0xf0 && leadByte <= 0xf4) return 4;
  return 1;
}

/** Decodes each UTF-8 sequence of a run of %XX escapes that is well formed; the others stay as written. */
function decodePercentRun(run: string): string {
  let result = "";
  let index = 0;
  while (index < run.length) {
    const length = utf8SequenceLength(parseInt(run.slice(index + 1, index + 3), 16));
    const sequence = run.slice(index, index + length * 3);
    try {
      result += decodeURIComponent(sequence);
      index += sequence.length;
    } catch {
      result += run.slice(index, index + 3);
      index += 3;
    }
  }
  return result;
}

/** Decodes percent escapes; when the whole text does not decode, each well-formed run is decoded on its own. */
export function decodeLinkPath(text: string): string {
  if (!text.includes("%")) return text;
  try {
    return decodeURIComponent(text);
  } catch {
    return text.replace(PERCENT_RUN, decodePercentRun);
  }
}

/** Splits a Markdown link destination into an external address or a vault target and subpath; null when it names nothing. */
export function classifyLinkDestination(dest: string): LinkDestination | null {
  if (hasUrlScheme(dest) || dest.startsWith("//")) return { external: true, target: dest };
  const decoded = decodeLinkPath(dest);
  const hash = decoded.indexOf("#");
  const target = (hash < 0 ? decoded : decoded.slice(0, hash)).trim();
  const subpath = hash < 0 ? undefined : parseLinkSubpath(decoded.slice(hash + 1));
  if (target === "" && !subpath) return null;
  return subpath ? { external: false, target, subpath } : { external: false, target };
}

function parseSize(text: string): LinkSize | undefined {
  const match = LINK_SIZE_PATTERN.exec(text.trim());
  if (!match) return undefined;
  const size: LinkSize = { width: Number(match[1]) };
  if (match[2] !== undefined) size.height = Number(match[2]);
  return size;
}

/**
 * A wikilink ("[[…]]", or "![[…]]" for an embed) starting at `pos` and ending
 * before `limit`, or null. `line` is stored on the record.
 */
export function parseWikilink(text: string, pos: number, limit = text.length, line = 0): NoteLink | null {
  if (typeof text !== "string") return null;
  const end = Math.min(limit, text.length);
  let index = pos;
  const embed = text.charCodeAt(index) === 0x21;
  if (embed) index++;
  if (text.charCodeAt(index) !== 0x5b || text.charCodeAt(index + 1) !== 0x5b) return null;
  const innerStart = index + 2;
  let close = innerStart;
  while (close < end) {
    const code = text.charCodeAt(close);
    if (code === 0x5d) break;
    if (code === 0x5b || code === 0x0a || code === 0x0d) return null;
    close++;
  }
  if (close + 1 >= end || text.charCodeAt(close + 1) !== 0x5d) return null;
  const inner = text.slice(innerStart, close);
  const bar = inner.indexOf("|");
  let targetPart = bar < 0 ? inner : inner.slice(0, bar);
  // A "\" before the "|" lets the link sit inside a table row.
  if (targetPart.endsWith("\\")) targetPart = targetPart.slice(0, -1);
  const hash = targetPart.indexOf("#");
  const target = (hash < 0 ? targetPart : targetPart.slice(0, hash)).trim();
  const subpath = hash < 0 ? undefined : parseLinkSubpath(targetPart.slice(hash + 1));
  if (target === "" && !subpath) return null;
  const link: NoteLink = {
    kind: "wikilink",
    embed,
    raw: text.slice(pos, close + 2),
    target,
    external: false,
    line,
    start: pos,
    end: close + 2,
  };
  if (subpath) link.subpath = subpath;
  if (bar >= 0) {
    const aliasText = inner.slice(bar + 1);
    if (embed) {
      const pieces = aliasText.split("|");
      const size = parseSize(pieces[pieces.length - 1]);
      if (size) {
        pieces.pop();
        link.size = size;
      }
      const alias = pieces.join("|").trim();
      if (alias) link.alias = alias;
    } else {
      link.alias = aliasText;
    }
  }
  return link;
}

function isBlank(code: number): boolean {
  return code === 0x20 || code === 0x09;
}

/** The link's text range, destination and end, before classification. */
interface MarkdownLinkParts {
  embed: boolean;
  textStart: number;
  textEnd: number;
  destination: string;
  end: number;
}

/** Matches "[text](destination "title")" at `pos` using the line's tables. */
export function matchMarkdownLink(index: LineIndex, pos: number): MarkdownLinkParts | null {
  const { text } = index;
  const limit = index.end;
  let open = pos;
  const embed = text.charCodeAt(open) === 0x21;
  if (embed) open++;
  if (open >= limit || text.charCodeAt(open) !== 0x5b) return null;
  const closeBracket = index.closingBracket(open);
  if (closeBracket < 0 || closeBracket + 1 >= limit || text.charCodeAt(closeBracket + 1) !== 0x28) return null;
  let cursor = closeBracket + 2;
  while (cursor < limit && isBlank(text.charCodeAt(cursor))) cursor++;
  let rawDestination: string;
  if (text.charCodeAt(cursor) === 0x3c) {
    const closeAngle = index.nextUnescaped("<>", cursor + 1);
    if (closeAngle < 0 || text.charCodeAt(closeAngle) !== 0x3e) return null;
    rawDestination = text.slice(cursor + 1, closeAngle);
    cursor = closeAngle + 1;
  } else {
    const destinationEnd = cursor < limit ? index.bareDestinationEnd(cursor) : -1;
    if (destinationEnd < 0) return null;
    rawDestination = text.slice(cursor, destinationEnd);
    cursor = destinationEnd;
  }
  const blanksStart = cursor;
  while (cursor < limit && isBlank(text.charCodeAt(cursor))) cursor++;
  const quote = text.charCodeAt(cursor);
  if (cursor > blanksStart && (quote === 0x22 || quote === 0x27 || quote === 0x28)) {
    const closer = quote === 0x28 ? ")" : String.fromCharCode(quote);
    const titleEnd = index.nextUnescaped(closer, cursor + 1);
    if (titleEnd < 0) return null;
    cursor = titleEnd + 1;
    while (cursor < limit && isBlank(text.charCodeAt(cursor))) cursor++;
  }
  if (cursor >= limit || text.charCodeAt(cursor) !== 0x29) return null;
  const destination = rawDestination.replace(ESCAPED_PUNCTUATION, "$1");
  if (destination === "") return null;
  return { embed, textStart: open + 1, textEnd: closeBracket, destination, end: cursor + 1 };
}

/** Turns matched parts into a link record, or null when the destination names nothing. */
export function markdownLinkFromParts(text: string, pos: number, parts: MarkdownLinkParts, line: number): NoteLink | null {
  const destination = classifyLinkDestination(parts.destination);
  if (!destination) return null;
  const link: NoteLink = {
    kind: "markdown",
    embed: parts.embed,
    raw: text.slice(pos, parts.end),
    target: destination.target,
    external: destination.external,
    line,
    start: pos,
    end: parts.end,
  };
  if (!destination.external && destination.subpath) link.subpath = destination.subpath;
  let linkText = text.slice(parts.textStart, parts.textEnd);
  if (parts.embed) {
    const bar = linkText.lastIndexOf("|");
    const size = bar < 0 ? undefined : parseSize(linkText.slice(bar + 1));
    if (size) {
      link.size = size;
      linkText = linkText.slice(0, bar);
    }
  }
  const alias = linkText.trim();
  if (alias) link.alias = alias;
  return link;
}

/**
 * A Markdown link or image ("[text](dest)" or "![alt](dest)") starting at `pos`
 * and ending before `limit` (normally the end of its line), or null.
 */
export function parseMarkdownLink(text: string, pos: number, limit = text.length, line = 0): NoteLink | null {
  if (typeof text !== "string" || pos < 0 || pos >= text.length) return null;
  let end = Math.min(limit, text.length);
  const lineBreak = text.indexOf("\n", pos);
  if (lineBreak >= 0 && lineBreak < end) end = lineBreak;
  const parts = matchMarkdownLink(new LineIndex(text, pos, end), pos);
  return parts ? markdownLinkFromParts(text, pos, parts, line) : null;
}
