import { LINK_SIZE_PATTERN } from "./links";

// Escaped punctuation hides behind private-use characters while the other rules run.
const PLACEHOLDER_BASE = 0xe000;
const ESCAPE = /\\([!-/:-@[-`{-~])/g;
const PLACEHOLDER = /[\ue021-\ue07e]/g;
const ESCAPED_BAR = "\ue07c";

const COMMENT = /%%[\s\S]*?%%/g;
const WIKILINK = /(!?)\[\[([^[\]\n]*)\]\]/g;
const FOOTNOTE_REFERENCE = /\[\^[^\s\]]+\]/g;
const LINK_DESTINATION = String.raw`\(\s*(?:<[^<>\n]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)(?:\s+(?:"[^"\n]*"|'[^'\n]*'))?\s*\)`;
const IMAGE = new RegExp(String.raw`!\[([^\]\n]*)\]` + LINK_DESTINATION, "g");
const LINK = new RegExp(String.raw`\[([^\]\n]*)\]` + LINK_DESTINATION, "g");
const CODE_SPAN = /(`+)([\s\S]*?[^`])\1(?!`)/g;
const HTML_TAG = /<\/?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?\/?>/g;
const STAR_STRIKE_MARK = /(\*{1,3}|~~|==)(\S(?:[\s\S]*?\S)?)\1/g;
const UNDERSCORE = /(?<![\p{L}\p{N}_])(_{1,3})(\S(?:[\s\S]*?\S)?)\1(?![\p{L}\p{N}_])/gu;
const NEEDS_SPACE_COLLAPSE = /\s\s|[\t\n\f\v\r]/;
const WHITESPACE_RUN = /\s+/g;
const IMAGE_SIZE_SUFFIX = /\|\s*\d{1,5}(?:x\d{1,5})?\s*$/;

function wikilinkText(embed: string, inner: string): string {
  const normalised = inner.replaceAll(ESCAPED_BAR, "|");
  const bar = normalised.indexOf("|");
  let targetPart = bar < 0 ? normalised : normalised.slice(0, bar);
  if (targetPart.endsWith("\\")) targetPart = targetPart.slice(0, -1);
  if (bar >= 0) {
    let alias = normalised.slice(bar + 1);
    if (embed !== "") {
      // An embed's trailing size is layout, not text.
      const pieces = alias.split("|");
      if (LINK_SIZE_PATTERN.test(pieces[pieces.length - 1].trim())) pieces.pop();
      alias = pieces.join("|");
    }
    if (alias.trim() !== "") return alias;
  }
  const hash = targetPart.indexOf("#");
  if (hash < 0) return targetPart.trim();
  const target = targetPart.slice(0, hash).trim();
  const sub = targetPart.slice(hash + 1).replace(/^\^/, "");
  return target === "" ? sub : `${target} > ${sub}`;
}

/** Reduces inline Markdown (links, code, emphasis, HTML tags, comments) to its plain text. */
export function inlineToPlainText(text: string): string {
  if (typeof text !== "string") return "";
  let result = text;
  const escaped = result.includes("\\");
  if (escaped) result = result.replace(ESCAPE, (_match, character: string) => String.fromCharCode(PLACEHOLDER_BASE + character.charCodeAt(0)));
  if (result.includes("%%")) result = result.replace(COMMENT, "");
  if (result.includes("[")) {
    result = result
      .replace(WIKILINK, (_match, embed: string, inner: string) => wikilinkText(embed, inner))
      .replace(FOOTNOTE_REFERENCE, "")
      .replace(IMAGE, (_match, alt: string) => alt.replace(IMAGE_SIZE_SUFFIX, ""))
      .replace(LINK, "$1");
  }
  if (result.includes("`")) result = result.replace(CODE_SPAN, (_match, _ticks: string, code: string) => code.trim());
  if (result.includes("<")) result = result.replace(HTML_TAG, "");
  if (result.includes("*") || result.includes("~~") || result.includes("==")) result = result.replace(STAR_STRIKE_MARK, "$2");
  if (result.includes("_")) result = result.replace(UNDERSCORE, "$2");
  if (escaped) result = result.replace(PLACEHOLDER, (character) => String.fromCharCode(character.charCodeAt(0) - PLACEHOLDER_BASE));
  if (NEEDS_SPACE_COLLAPSE.test(result)) result = result.replace(WHITESPACE_RUN, " ");
  return result.trim();
}

const FENCE_OPEN = /^\s*(`{3,}|~{3,})/;
const THEMATIC_BREAK = /^\s*([-*_])(?:\s*\1){2,}\s*$/;
const TABLE_DELIMITER_CELL = /^\s*:?-+:?\s*$/;
const QUOTE_MARKERS = /^\s*(?:>\s?)+/;
const CALLOUT_HEADER = /^\s*\[!([^\]\n]+)\][+-]?\s*(.*)$/;
const HEADING_MARKERS = /^\s*#{1,6}(?:\s+|$)/;
const CLOSING_HASHES = /\s+#+\s*$/;
const LIST_MARKER = /^\s*(?:[-*+]|\d{1,9}[.)])(?:\s+\[.\](?=\s|$))?(?:\s+|$)/u;
const FOOTNOTE_LABEL = /^\s*\[\^[^\]\s]+\]:\s*/;
const TRAILING_BLOCK_ID = /\s+\^[A-Za-z0-9-]+\s*$/;

function isTableDelimiterRow(line: string): boolean {
  if (!line.includes("|") || !line.includes("-")) return false;
  let cells = line.trim().split("|");
  if (cells[0].trim() === "") cells = cells.slice(1);
  if (cells.length > 0 && cells[cells.length - 1].trim() === "") cells = cells.slice(0, -1);
  return cells.length > 0 && cells.every((cell) => TABLE_DELIMITER_CELL.test(cell));
}

/** The whole note as one line of plain text, for the search index and page descriptions. */
export function plainTextForSearch(text: string): string {
  if (typeof text !== "string") return "";
  const lines = text.split("\n");
  const kept: string[] = [];
  let fence: string | null = null;
  for (const rawLine of lines) {
    const line = rawLine.endsWith("\r") ? rawLine.slice(0, -1) : rawLine;
    const trimmed = line.trim();
    if (fence !== null) {
      if (trimmed.length >= 3 && trimmed[0] === fence && [...trimmed].every((character) => character === fence)) {
        fence = null;
      } else if (trimmed !== "") {
        kept.push(trimmed);
      }
      continue;
    }
    const fenceMatch = FENCE_OPEN.exec(line);
    if (fenceMatch) {
      fence = fenceMatch[1][0];
      continue;
    }
    if (trimmed === "" || trimmed === "$$" || THEMATIC_BREAK.test(line) || isTableDelimiterRow(line)) continue;
    let content = line.replace(QUOTE_MARKERS, "");
    const callout = CALLOUT_HEADER.exec(content);
    if (callout) {
      content = callout[2].trim() !== "" ? callout[2] : callout[1];
    } else if (HEADING_MARKERS.test(content)) {
      content = content.replace(HEADING_MARKERS, "").replace(CLOSING_HASHES, "");
    } else {
      content = content.replace(LIST_MARKER, "").replace(FOOTNOTE_LABEL, "");
    }
    content = content.replace(TRAILING_BLOCK_ID, "");
    const plain = inlineToPlainText(content).replaceAll("|", " ").replace(WHITESPACE_RUN, " ").trim();
    if (plain !== "") kept.push(plain);
  }
  return kept.join(" ");
}
