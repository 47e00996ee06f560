import { LINK_SIZE_PATTERN } from "./links";

// Escaped punctuation hides behind private-use characters while the other rules run.
const PLACEHOLDER_BASE = 0xe000;
const ESCAPE = /\\([!-/:-@[-`{-~])/g;
const PLACEHOLDER = /[\ue021-\ue07e]/g;
const ESCAPED_BAR = "\ue07c";

const COMMENT = /%%[\s\S]*?%%/g;
const FOOTNOTE_REFERENCE = /\[\^[^\s[\]]+\]/g;
const LINK_DESTINATION = String.raw`\(\s*(?:<[^<>\n]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)(?:\s+(?:"[^"\n]*"|'[^'\n]*'))?\s*\)`;
// Link text holds no "[" so each attempt stops at the next bracket (linear on a line of brackets).
const IMAGE = new RegExp(String.raw`!\[([^[\]\n]*)\]` + LINK_DESTINATION, "g");
const LINK = new RegExp(String.raw`\[([^[\]\n]*)\]` + LINK_DESTINATION, "g");
const HTML_TAG = /<\/?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?\/?>/g;
const WORD_CHARACTER = /[\p{L}\p{N}_]/u;
const WHITESPACE_CHARACTER = /\s/;
const WHITESPACE_RUN = /\s+/g;
const IMAGE_SIZE_SUFFIX = /\|\s*\d{1,5}(?:x\d{1,5})?\s*$/;
/** Characters outside every table delimiter cell: a line holding one is no delimiter row. */
const NOT_IN_DELIMITER_ROW = /[^\s:|-]/;

const NEEDS_SPACE_COLLAPSE = /\s\s|[\t\n\f\v\r]/;
/**
 * White space that collapsing to single blanks would change: two in a row, or
 * one that is not a blank (a tab, a no-break space). Without it the collapse
 * is the identity and its copy of the text can be skipped.
 */
const NOT_SINGLE_BLANKS = /\s\s|[^\S ]/;
/** A character that can begin one of the constructs `inlineToPlainText` removes. */
const INLINE_MARKUP_CHARACTER = /[\\%[\]`<*~=_]/;
/** The same, or a table cell's bar, which the plain text of a line turns into a blank. */
const INLINE_MARKUP_OR_BAR = /[\\%[\]`<*~=_|]/;

/** Code spans become their trimmed content: each run of backticks closes at the next run of the same length. */
function replaceCodeSpans(text: string): string {
  const runs: Array<[number, number]> = [];
  const byLength = new Map<number, number[]>();
  for (let index = 0; index < text.length; ) {
    if (text.charCodeAt(index) !== 0x60) {
      index++;
      continue;
    }
    let end = index + 1;
    while (end < text.length && text.charCodeAt(end) === 0x60) end++;
    runs.push([index, end - index]);
    let list = byLength.get(end - index);
    if (!list) byLength.set(end - index, (list = []));
    list.push(runs.length - 1);
    index = end;
  }
  const cursor = new Map<number, number>();
  let output = "";
  let copied = 0;
  for (let run = 0; run < runs.length; run++) {
    const [start, length] = runs[run];
    if (start < copied) continue;
    const list = byLength.get(length)!;
    let next = cursor.get(length) ?? 0;
    while (next < list.length && list[next] <= run) next++;
    cursor.set(length, next);
    if (next >= list.length) continue;
    const closer = runs[list[next]][0];
    output += text.slice(copied, start) + text.slice(start + length, closer).trim();
    copied = closer + length;
  }
  return copied === 0 ? text : output + text.slice(copied);
}

const STAR_DELIMITERS = ["***", "**", "*", "~~", "=="];
const UNDERSCORE_DELIMITERS = ["___", "__", "_"];

function isWhitespaceAt(text: string, index: number): boolean {
  return index < 0 || index >= text.length || WHITESPACE_CHARACTER.test(text[index]);
}

function isWordAt(text: string, index: number): boolean {
  return index >= 0 && index < text.length && WORD_CHARACTER.test(text[index]);
}

/**
 * Delimiter pairs around text that neither starts nor ends with whitespace become
 * the text; each opener closes at the nearest fitting closer. Underscores must not
 * touch a letter, digit or "_" on the outside. Openers are met left to right, so
 * the closer after each one is found by a forward search that resumes where the
 * last one stopped: the pass stays linear without a table per delimiter.
 */
function unwrapEmphasis(text: string, delimiters: readonly string[], wordBounded: boolean): string {
  const length = text.length;
  const firstCodes = new Set(delimiters.map((delimiter) => delimiter.charCodeAt(0)));
  // Per delimiter, the last position asked about and the first closer at or after it (-1: none).
  const askedFrom = delimiters.map(() => -1);
  const foundAt = delimiters.map(() => -1);
  const closesAt = (delimiter: string, at: number) =>
    !isWhitespaceAt(text, at - 1) && !(wordBounded && isWordAt(text, at + delimiter.length));
  const nextCloser = (which: number, from: number): number => {
    const delimiter = delimiters[which];
    if (askedFrom[which] < 0 || (foundAt[which] >= 0 && foundAt[which] < from)) {
      let at = text.indexOf(delimiter, from);
      while (at >= 0 && !closesAt(delimiter, at)) at = text.indexOf(delimiter, at + 1);
      foundAt[which] = at;
    }
    askedFrom[which] = from;
    return foundAt[which];
  };
  let output = "";
  let copied = 0;
  let index = 0;
  while (index < length) {
    let matched = false;
    if (firstCodes.has(text.charCodeAt(index))) {
      for (let which = 0; which < delimiters.length; which++) {
        const delimiter = delimiters[which];
        if (!text.startsWith(delimiter, index)) continue;
        const contentStart = index + delimiter.length;
        if (isWhitespaceAt(text, contentStart) || (wordBounded && isWordAt(text, index - 1))) continue;
        const closer = contentStart + 1 <= length ? nextCloser(which, contentStart + 1) : -1;
        if (closer < 0) continue;
        output += text.slice(copied, index) + text.slice(contentStart, closer);
        index = copied = closer + delimiter.length;
        matched = true;
        break;
      }
    }
    if (!matched) index++;
  }
  return copied === 0 ? text : output + text.slice(copied);
}

function wikilinkText(embed: string, inner: string): string {
  const normalised = inner.includes(ESCAPED_BAR) ? inner.replaceAll(ESCAPED_BAR, "|") : inner;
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
  const subpath = targetPart.slice(hash + 1);
  const sub = subpath.startsWith("^") ? subpath.slice(1) : subpath;
  return target === "" ? sub : `${target} > ${sub}`;
}

/**
 * Every "[[inner]]" or "![[inner]]" whose inner text holds no bracket or line
 * break becomes its `wikilinkText`, matched left to right as a global search
 * for /(!?)\[\[([^[\]\n]*)\]\]/ would: a lines of links is the commonest
 * markup, and a search with a function per match costs more than this scan.
 */
function replaceWikilinks(text: string): string {
  let output = "";
  let copied = 0;
  let from = 0;
  for (let open = text.indexOf("[[", from); open >= 0; open = text.indexOf("[[", from)) {
    let close = open + 2;
    for (;;) {
      const code = text.charCodeAt(close);
      if (close >= text.length || code === 0x5b || code === 0x5d || code === 0x0a) break;
      close++;
    }
    if (text.charCodeAt(close) !== 0x5d || text.charCodeAt(close + 1) !== 0x5d) {
      from = open + 1;
      continue;
    }
    const embed = open > copied && text.charCodeAt(open - 1) === 0x21 ? "!" : "";
    const start = embed === "" ? open : open - 1;
    output += text.slice(copied, start) + wikilinkText(embed, text.slice(open + 2, close));
    copied = from = close + 2;
  }
  return copied === 0 ? text : output + text.slice(copied);
}

/** Reduces inline Markdown (links, code, emphasis, HTML tags, comments) to its plain text. */
export function inlineToPlainText(text: string): string {
  if (typeof text !== "string") return "";
  // Most lines of prose hold no markup at all: one search tells, in place of one per construct.
  if (!INLINE_MARKUP_CHARACTER.test(text)) return (NEEDS_SPACE_COLLAPSE.test(text) ? text.replace(WHITESPACE_RUN, " ") : text).trim();
  let result = text;
  const escaped = result.includes("\\");
  if (escaped) result = result.replace(ESCAPE, (_match, character: string) => String.fromCharCode(PLACEHOLDER_BASE + character.charCodeAt(0)));
  if (result.includes("%%")) result = result.replace(COMMENT, "");
  // Each pattern starts with a fixed pair of characters: without it the pass cannot match.
  if (result.includes("[[")) result = replaceWikilinks(result);
  if (result.includes("[^")) result = result.replace(FOOTNOTE_REFERENCE, "");
  if (result.includes("](")) {
    if (result.includes("![")) result = result.replace(IMAGE, (_match, alt: string) => alt.replace(IMAGE_SIZE_SUFFIX, ""));
    result = result.replace(LINK, "$1");
  }
  if (result.includes("`")) result = replaceCodeSpans(result);
  if (result.includes("<")) result = result.replace(HTML_TAG, "");
  if (result.includes("*") || result.includes("~~") || result.includes("==")) result = unwrapEmphasis(result, STAR_DELIMITERS, false);
  if (result.includes("_")) result = unwrapEmphasis(result, UNDERSCORE_DELIMITERS, true);
  if (escaped) result = result.replace(PLACEHOLDER, (character) => String.fromCharCode(character.charCodeAt(0) - PLACEHOLDER_BASE));
  if (NEEDS_SPACE_COLLAPSE.test(result)) result = result.replace(WHITESPACE_RUN, " ");
  return result.trim();
}

const FENCE_OPEN = /^\s*(`{3,}|~{3,})/;
const BACKTICK = 0x60;
const TILDE = 0x7e;
const DASH = 0x2d;
const STAR = 0x2a;
const UNDERSCORE = 0x5f;
const QUOTE_MARKER = 0x3e;
const HASH = 0x23;
const CARRIAGE_RETURN = 0x0d;
const PLUS = 0x2b;
const DIGIT_ZERO = 0x30;
const DIGIT_NINE = 0x39;
const THEMATIC_BREAK = /^\s*([-*_])(?:\s*\1){2,}\s*$/;
const TABLE_DELIMITER_CELL = /^\s*:?-+:?\s*$/;
const QUOTE_MARKERS = /^\s*(?:>\s?)+/;
const CALLOUT_HEADER = /^\s*\[!([^\]\n]+)\][+-]?\s*(.*)$/;
const HEADING_MARKERS = /^\s*#{1,6}(?:\s+|$)/;
const LIST_MARKER = /^\s*(?:[-*+]|\d{1,9}[.)])(?:\s+\[.\](?=\s|$))?(?:\s+|$)/u;
const FOOTNOTE_LABEL = /^\s*\[\^[^\]\s]+\]:\s*/;
const BLOCK_ID = /^\^[A-Za-z0-9-]+$/;

// Trailing markers are cut by hand: a pattern such as /\s+#+$/ retried at every
// blank of a long line of blanks takes quadratic time.
function withoutClosingHashes(text: string): string {
  const trimmed = text.trimEnd();
  let start = trimmed.length;
  while (start > 0 && trimmed[start - 1] === "#") start--;
  if (start === trimmed.length || (start > 0 && !/\s/.test(trimmed[start - 1]))) return text;
  return trimmed.slice(0, start).trimEnd();
}

function withoutTrailingBlockId(text: string): string {
  if (!text.includes("^")) return text;
  const trimmed = text.trimEnd();
  const caret = trimmed.lastIndexOf("^");
  if (caret <= 0 || !/\s/.test(trimmed[caret - 1]) || !BLOCK_ID.test(trimmed.slice(caret))) return text;
  return trimmed.slice(0, caret).trimEnd();
}

/** Whether a line whose first character other than white space is `first` can open a list item ("-", "*", "+" or a digit). */
function mayStartListItem(first: number): boolean {
  return first === DASH || first === STAR || first === PLUS || (first >= DIGIT_ZERO && first <= DIGIT_NINE);
}

function isTableDelimiterRow(line: string): boolean {
  if (!line.includes("|") || !line.includes("-") || NOT_IN_DELIMITER_ROW.test(line)) return false;
  let cells = line.trim().split("|");
  if (cells[0].trim() === "") cells = cells.slice(1);
  if (cells.length > 0 && cells[cells.length - 1].trim() === "") cells = cells.slice(0, -1);
  return cells.length > 0 && cells.every((cell) => TABLE_DELIMITER_CELL.test(cell));
}

/** The whole note as one line of plain text, for the search index and page descriptions. */
export function plainTextForSearch(text: string): string {
  return plainLines(text, false);
}

/**
 * `plainTextForSearch` with every run of white space a single blank, as page
 * descriptions and search entries show it. Only the lines of code blocks keep
 * theirs in the plain text, so only they are collapsed, not the whole text.
 * With `atLeast`, lines stop being read once that many characters are known:
 * the result then starts with the whole text's first `atLeast` characters and
 * may be cut anywhere after them, so a caller that keeps only a beginning does
 * not reduce a note of megabytes for it.
 */
export function collapsedPlainText(text: string, atLeast = Infinity): string {
  return plainLines(text, true, atLeast);
}

/**
 * `collapsedPlainText` with every line taken through each step of the pass,
 * none recognised as simple prose first: what the shortcuts must agree with.
 */
export function collapsedPlainTextStepByStep(text: string): string {
  return plainLines(text, true, Infinity, false);
}

/**
 * Lines of simple prose: text that every step of the plain-text pass would
 * leave as it is once a list marker ("- ", "* ", "+ ") or a heading marker
 * ("#" to "######" and a blank) is cut. Such a line starts with a letter (or,
 * after a marker, a digit: at a line's start one may open a numbered list),
 * holds single blanks between other characters only, and otherwise only ASCII
 * letters, digits and punctuation that begins no construct (no brackets,
 * emphasis or code marks, HTML, bars, carets, comment signs, and in a heading
 * no "#", whose closing run would be cut). Most lines of a note are such
 * prose, and one search tells, in place of the many each step makes.
 */
const PROSE_LINE = /^(?:[A-Za-z]|[-*+] [A-Za-z0-9])(?: ?[A-Za-z0-9!"#$'()+,\-./:;?@])*$/;
const PROSE_HEADING = /^(#{1,6}) [A-Za-z0-9](?: ?[A-Za-z0-9!"$'()+,\-./:;?@])*$/;

/** Where the plain text of a line of simple prose starts (after its marker), or -1 for any other line. */
function plainProseStart(line: string): number {
  const first = line.charCodeAt(0);
  if (first === HASH) {
    if (!PROSE_HEADING.test(line)) return -1;
    // The markers run up to the first blank.
    return line.indexOf(" ") + 1;
  }
  if (!PROSE_LINE.test(line)) return -1;
  return first === DASH || first === STAR || first === PLUS ? 2 : 0;
}

/**
 * Lines of prose with wikilinks: like the lines above (in ASCII, blanks
 * anywhere, bars allowed) but also holding "[[...]]" or "![[...]]" whose inner
 * text is a plain name, a heading or an alias. The plain-text pass would
 * leave such a line as it is but for the links, which become their text, and
 * the bars, which become blanks: nothing begins a construct of its own (no
 * stray bracket, emphasis or code mark, caret, escape, comment or HTML), and
 * nothing the links leave can begin one. Outside a fence the line is no
 * heading, quote, callout, table delimiter or rule, and a list marker before
 * it is one character and a blank.
 */
const LINKED_PROSE =
  /^(?:[-*+] (?=[A-Za-z0-9[!])|(?=[A-Za-z[!]))(?:[A-Za-z0-9!"#$'()+,\-./:;?@ |]|\[\[[A-Za-z0-9"#$'()+,\-./:;?@ |]+\]\])*$/;

/**
 * The plain text of a line of prose with wikilinks (see LINKED_PROSE), or null
 * for any other line: each link replaced by its text as `replaceWikilinks`
 * does, found by its closing brackets since the pattern allows no other.
 */
function linkedProsePlainText(line: string): string | null {
  if (!LINKED_PROSE.test(line)) return null;
  const first = line.charCodeAt(0);
  const start = first === DASH || first === STAR || first === PLUS ? 2 : 0;
  let plain = "";
  let copied = start;
  for (let open = line.indexOf("[[", start); open >= 0; open = line.indexOf("[[", copied)) {
    const close = line.indexOf("]]", open + 2);
    const embed = open > copied && line.charCodeAt(open - 1) === 0x21 ? "!" : "";
    plain += line.slice(copied, embed === "" ? open : open - 1) + wikilinkText(embed, line.slice(open + 2, close));
    copied = close + 2;
  }
  plain = copied === start ? line.slice(start) : plain + line.slice(copied);
  // A bar left in the text was in the line, in the prose or in an alias.
  if (line.includes("|") && plain.includes("|")) plain = plain.replaceAll("|", " ");
  if (NOT_SINGLE_BLANKS.test(plain)) plain = plain.replace(WHITESPACE_RUN, " ");
  return plain.trim();
}

function plainLines(text: string, collapseCode: boolean, atLeast = Infinity, shortcuts = true): string {
  if (typeof text !== "string") return "";
  const kept: string[] = [];
  // The length of the kept lines joined by blanks, short by one blank.
  let length = -1;
  const keep = (plain: string) => {
    kept.push(plain);
    length += plain.length + 1;
  };
  let fence: string | null = null;
  // Lines are cut out one at a time: a bounded read of a long note stops
  // without splitting all of it.
  for (let start = 0; start <= text.length && length < atLeast; ) {
    let end = text.indexOf("\n", start);
    if (end < 0) end = text.length;
    const from = start;
    start = end + 1;
    if (end > from && text.charCodeAt(end - 1) === CARRIAGE_RETURN) end--;
    // A blank line between blocks gives nothing, inside a fence or out, and opens or closes none.
    if (end === from && shortcuts) continue;
    const line = text.slice(from, end);
    if (fence === null && shortcuts) {
      const prose = plainProseStart(line);
      if (prose >= 0) {
        keep(prose === 0 ? line : line.slice(prose));
        continue;
      }
      const linked = linkedProsePlainText(line);
      if (linked !== null) {
        if (linked !== "") keep(linked);
        continue;
      }
    }
    const trimmed = line.trim();
    if (fence !== null) {
      if (trimmed.length >= 3 && trimmed[0] === fence && [...trimmed].every((character) => character === fence)) {
        fence = null;
      } else if (trimmed !== "") {
        keep(collapseCode && NOT_SINGLE_BLANKS.test(trimmed) ? trimmed.replace(WHITESPACE_RUN, " ") : trimmed);
      }
      continue;
    }
    // The patterns below that start at the line's first character other than
    // white space run only when that character can begin them.
    const first = trimmed.charCodeAt(0);
    const fenceMatch = first === BACKTICK || first === TILDE ? FENCE_OPEN.exec(line) : null;
    if (fenceMatch) {
      fence = fenceMatch[1][0];
      continue;
    }
    if (trimmed === "" || trimmed === "$$" || ((first === DASH || first === STAR || first === UNDERSCORE) && THEMATIC_BREAK.test(line)) || isTableDelimiterRow(line)) continue;
    let content = first === QUOTE_MARKER ? line.replace(QUOTE_MARKERS, "") : line;
    // Outside a quote the content is the line, whose first character other
    // than white space says whether it can be a heading or a list item.
    const quoted = first === QUOTE_MARKER;
    const callout = content.includes("[!") ? CALLOUT_HEADER.exec(content) : null;
    if (callout) {
      content = callout[2].trim() !== "" ? callout[2] : callout[1];
    } else if ((quoted || first === HASH) && HEADING_MARKERS.test(content)) {
      content = withoutClosingHashes(content.replace(HEADING_MARKERS, ""));
    } else {
      if (quoted || mayStartListItem(first)) content = content.replace(LIST_MARKER, "");
      if (content.includes("[^")) content = content.replace(FOOTNOTE_LABEL, "");
    }
    content = withoutTrailingBlockId(content);
    let plain: string;
    if (INLINE_MARKUP_OR_BAR.test(content)) {
      plain = inlineToPlainText(content);
      if (plain.includes("|")) plain = plain.replaceAll("|", " ");
      if (NOT_SINGLE_BLANKS.test(plain)) plain = plain.replace(WHITESPACE_RUN, " ");
      plain = plain.trim();
    } else {
      // Nothing inline to reduce: what the steps above give, the white space collapsed once.
      plain = (NOT_SINGLE_BLANKS.test(content) ? content.replace(WHITESPACE_RUN, " ") : content).trim();
    }
    if (plain !== "") keep(plain);
  }
  return kept.join(" ");
}
