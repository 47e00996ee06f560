import { Tag, tags } from "@lezer/highlight";
import type { BlockContext, InlineContext, LeafBlock, LeafBlockParser, Line, MarkdownConfig } from "@lezer/markdown";
import type { Input } from "@lezer/common";
import { ensureSyntaxTree, syntaxTree, syntaxTreeAvailable } from "@codemirror/language";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";

/** Highlight tags of the program's own Markdown constructs. */
export const crFrontmatter = Tag.define();
export const crMath = Tag.define();
export const crFootnote = Tag.define();
export const crTag = Tag.define();
export const crHighlight = Tag.define();
export const crBlockId = Tag.define();

/** How far the frontmatter's closing line is searched for, in characters. */
export const FRONTMATTER_SCAN_CHARS = 400_000;
/** How far a math block's closing "$$" is searched for, in characters. */
export const MATH_BLOCK_SCAN_CHARS = 200_000;
const CODE_INDENT = 4;

const enum Ch {
  Tab = 9,
  Newline = 10,
  Space = 32,
  Hash = 35,
  Dollar = 36,
  Percent = 37,
  Dash = 45,
  Slash = 47,
  Colon = 58,
  Equals = 61,
  Bracket = 91,
  Backslash = 92,
  Close = 93,
  Caret = 94,
  Underscore = 95,
  Backtick = 96,
  Bang = 33,
}

function inputOf(cx: BlockContext): Input {
  // The block context keeps the parsed input; its type leaves it out.
  return (cx as unknown as { input: Input }).input;
}

function isAlnum(code: number): boolean {
  return (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
}

function isTagChar(code: number): boolean {
  return isAlnum(code) || code === Ch.Underscore || code === Ch.Dash || code === Ch.Slash || code > 127;
}

function isBlank(code: number): boolean {
  return code === Ch.Space || code === Ch.Tab;
}

const FRONTMATTER_OPENER = /^---[ \t]*$/;
const FRONTMATTER_CLOSER = /\n(?:---|\.\.\.)[ \t]*\r?(?=\n|$)/g;
/** The first stretch of input read when looking ahead; each further read doubles. */
const FIRST_READ_CHARS = 1_024;

/**
 * The first position of `needle` in the input between `from` and `limit`, or
 * -1. The input is read in growing stretches, so a near match costs little.
 */
function findInInput(input: Input, needle: string, from: number, limit: number): number {
  let size = FIRST_READ_CHARS;
  for (let pos = from; pos < limit; ) {
    const end = Math.min(limit, pos + size);
    const start = Math.max(from, pos - (needle.length - 1));
    const found = input.read(start, end).indexOf(needle);
    if (found >= 0) return start + found;
    pos = end;
    size *= 2;
  }
  return -1;
}

/**
 * The frontmatter's closing line in the first `FRONTMATTER_SCAN_CHARS` of the
 * input, read in growing stretches. A match counts once the character after it
 * has been read (or the scan reached its limit, where the end of the text read
 * also ends the line).
 */
function findFrontmatterCloser(input: Input, searchFrom: number): RegExpExecArray | null {
  const limit = Math.min(input.length, FRONTMATTER_SCAN_CHARS);
  let head = "";
  let size = FIRST_READ_CHARS;
  for (;;) {
    head += input.read(head.length, Math.min(limit, head.length + size));
    const complete = head.length >= limit;
    FRONTMATTER_CLOSER.lastIndex = searchFrom;
    const closer = FRONTMATTER_CLOSER.exec(head);
    if (closer && (complete || closer.index + closer[0].length < head.length)) return closer;
    if (complete) return null;
    // Matches starting before the last line break read are settled; later ones wait for more text.
    searchFrom = Math.max(searchFrom, closer ? closer.index : head.lastIndexOf("\n"));
    size *= 2;
  }
}

function parseFrontmatter(cx: BlockContext, line: Line): boolean {
  if (cx.lineStart !== 0 || !FRONTMATTER_OPENER.test(line.text.replace(/\r$/, ""))) return false;
  const closer = findFrontmatterCloser(inputOf(cx), line.text.length);
  if (!closer) return false;
  const closeStart = closer.index + 1;
  const closeEnd = closer.index + closer[0].length;
  while (cx.lineStart < closeStart && cx.nextLine()) {
    // Skipping the frontmatter's lines.
  }
  cx.addElement(cx.elt("Frontmatter", 0, closeEnd));
  cx.nextLine();
  return true;
}

function parseMathBlock(cx: BlockContext, line: Line): boolean {
  if (line.indent - line.baseIndent >= CODE_INDENT) return false;
  const trimmed = line.text.slice(line.pos).trim();
  if (!trimmed.startsWith("$$")) return false;
  const start = cx.lineStart + line.pos;
  const lineEnd = cx.lineStart + line.text.length;
  if (trimmed.length > 4 && trimmed.endsWith("$$")) {
    cx.addElement(cx.elt("MathBlock", start, lineEnd));
    cx.nextLine();
    return true;
  }
  const input = inputOf(cx);
  const limit = Math.min(input.length, lineEnd + MATH_BLOCK_SCAN_CHARS);
  const close = findInInput(input, "$$", lineEnd, limit);
  if (close < 0) return false;
  const closeLineEnd = findInInput(input, "\n", close, limit);
  const end = closeLineEnd < 0 ? limit : closeLineEnd;
  while (cx.lineStart + line.text.length < end && cx.nextLine()) {
    // Skipping the block's lines.
  }
  cx.addElement(cx.elt("MathBlock", start, end));
  cx.nextLine();
  return true;
}

function parseWikilink(cx: InlineContext, next: number, pos: number): number {
  let start = pos;
  let type = "Wikilink";
  if (next === Ch.Bang) {
    if (cx.char(pos + 1) !== Ch.Bracket) return -1;
    start = pos + 1;
    type = "Embed";
  } else if (next !== Ch.Bracket) {
    return -1;
  }
  if (cx.char(start + 1) !== Ch.Bracket) return -1;
  for (let at = start + 2; at < cx.end; at++) {
    const code = cx.char(at);
    if (code === Ch.Bracket || code === Ch.Newline) return -1;
    if (code === Ch.Close) {
      if (cx.char(at + 1) !== Ch.Close || at === start + 2) return -1;
      return cx.addElement(cx.elt(type, pos, at + 2));
    }
  }
  return -1;
}

function parseFootnoteRef(cx: InlineContext, next: number, pos: number): number {
  if (next !== Ch.Bracket || cx.char(pos + 1) !== Ch.Caret) return -1;
  let at = pos + 2;
  while (at < cx.end) {
    const code = cx.char(at);
    if (code === Ch.Close) break;
    if (code === Ch.Space || code === Ch.Tab || code === Ch.Bracket || code === Ch.Newline) return -1;
    at++;
  }
  if (at === pos + 2 || at >= cx.end) return -1;
  if (pos === cx.offset && cx.char(at + 1) === Ch.Colon) return -1;
  return cx.addElement(cx.elt("FootnoteRef", pos, at + 1));
}

function parseTag(cx: InlineContext, next: number, pos: number): number {
  if (next !== Ch.Hash) return -1;
  if (pos > cx.offset && isTagChar(cx.char(pos - 1))) return -1;
  let end = pos + 1;
  while (end < cx.end && isTagChar(cx.char(end))) end++;
  while (end > pos + 1 && (cx.char(end - 1) === Ch.Slash || cx.char(end - 1) === Ch.Dash)) end--;
  if (end === pos + 1) return -1;
  let hasNonDigit = false;
  for (let at = pos + 1; at < end && !hasNonDigit; at++) {
    const code = cx.char(at);
    hasNonDigit = code < 48 || code > 57;
  }
  if (!hasNonDigit) return -1;
  return cx.addElement(cx.elt("Tag", pos, end));
}

function parseHighlight(cx: InlineContext, next: number, pos: number): number {
  if (next !== Ch.Equals || cx.char(pos + 1) !== Ch.Equals) return -1;
  const after = cx.char(pos + 2);
  if (after === Ch.Equals || after === Ch.Space || after === Ch.Newline || after === Ch.Tab || pos + 2 >= cx.end) return -1;
  for (let at = pos + 3; at < cx.end - 1; at++) {
    const code = cx.char(at);
    if (code === Ch.Newline) return -1;
    if (code === Ch.Equals && cx.char(at + 1) === Ch.Equals && !isBlank(cx.char(at - 1)) && cx.char(at + 2) !== Ch.Equals) {
      return cx.addElement(
        cx.elt("Highlight", pos, at + 2, [cx.elt("HighlightMark", pos, pos + 2), cx.elt("HighlightMark", at, at + 2)]),
      );
    }
  }
  return -1;
}

function parseInlineMath(cx: InlineContext, next: number, pos: number): number {
  if (next !== Ch.Dollar) return -1;
  const double = cx.char(pos + 1) === Ch.Dollar;
  const open = double ? 2 : 1;
  const first = cx.char(pos + open);
  if (pos + open >= cx.end || first === Ch.Space || first === Ch.Tab || first === Ch.Newline || first === Ch.Dollar) return -1;
  for (let at = pos + open; at < cx.end; at++) {
    const code = cx.char(at);
    if (code === Ch.Backslash) {
      at++;
      continue;
    }
    if (code === Ch.Backtick || code === Ch.Newline) return -1;
    if (code !== Ch.Dollar) continue;
    if (double) {
      if (cx.char(at + 1) !== Ch.Dollar) continue;
      return cx.addElement(cx.elt("InlineMath", pos, at + 2, [cx.elt("InlineMathMark", pos, pos + 2), cx.elt("InlineMathMark", at, at + 2)]));
    }
    const before = cx.char(at - 1);
    const following = cx.char(at + 1);
    if (isBlank(before) || (following >= 48 && following <= 57)) continue;
    return cx.addElement(cx.elt("InlineMath", pos, at + 1, [cx.elt("InlineMathMark", pos, pos + 1), cx.elt("InlineMathMark", at, at + 1)]));
  }
  return -1;
}

function parseComment(cx: InlineContext, next: number, pos: number): number {
  if (next !== Ch.Percent || cx.char(pos + 1) !== Ch.Percent) return -1;
  for (let at = pos + 2; at < cx.end - 1; at++) {
    if (cx.char(at) === Ch.Percent && cx.char(at + 1) === Ch.Percent) return cx.addElement(cx.elt("Comment", pos, at + 2));
  }
  return -1;
}

function parseBlockId(cx: InlineContext, next: number, pos: number): number {
  if (next !== Ch.Caret) return -1;
  if (pos > cx.offset && !isBlank(cx.char(pos - 1)) && cx.char(pos - 1) !== Ch.Newline) return -1;
  let end = pos + 1;
  while (end < cx.end && (isAlnum(cx.char(end)) || cx.char(end) === Ch.Dash)) end++;
  if (end === pos + 1) return -1;
  let rest = end;
  while (rest < cx.end && isBlank(cx.char(rest))) rest++;
  if (rest < cx.end && cx.char(rest) !== Ch.Newline) return -1;
  return cx.addElement(cx.elt("BlockId", pos, end));
}

const TASK_MARKER = /^\[[^\n\]]\][ \t]/;
const TASK_MARKER_LENGTH = 3;

/** A task item whose status is any one character, not only a space or "x". */
class AnyStatusTask implements LeafBlockParser {
  nextLine(): boolean {
    return false;
  }
  finish(cx: BlockContext, leaf: LeafBlock): boolean {
    const start = leaf.start;
    cx.addLeafElement(
      leaf,
      cx.elt("Task", start, start + leaf.content.length, [
        cx.elt("TaskMarker", start, start + TASK_MARKER_LENGTH),
        ...cx.parser.parseInline(leaf.content.slice(TASK_MARKER_LENGTH), start + TASK_MARKER_LENGTH),
      ]),
    );
    return true;
  }
}

/** The program's additions to the Markdown grammar: frontmatter, math, wikilinks, embeds, tags and more. */
export const editorMarkdownSyntax: MarkdownConfig = {
  defineNodes: [
    { name: "Frontmatter", block: true, style: crFrontmatter },
    { name: "MathBlock", block: true, style: crMath },
    { name: "Wikilink", style: tags.link },
    { name: "Embed", style: tags.link },
    { name: "FootnoteRef", style: crFootnote },
    { name: "Tag", style: crTag },
    { name: "Highlight", style: crHighlight },
    { name: "HighlightMark", style: tags.processingInstruction },
    { name: "InlineMath", style: crMath },
    { name: "InlineMathMark", style: tags.processingInstruction },
    { name: "Comment", style: tags.comment },
    { name: "BlockId", style: crBlockId },
  ],
  parseBlock: [
    { name: "Frontmatter", parse: parseFrontmatter, before: "HorizontalRule" },
    { name: "MathBlock", parse: parseMathBlock, before: "FencedCode" },
    {
      name: "AnyStatusTask",
      leaf: (cx, leaf) => (TASK_MARKER.test(leaf.content) && cx.parentType().name === "ListItem" ? new AnyStatusTask() : null),
      before: "TaskList",
    },
  ],
  parseInline: [
    { name: "Wikilink", parse: parseWikilink, before: "Link" },
    { name: "FootnoteRef", parse: parseFootnoteRef, before: "Link" },
    { name: "Tag", parse: parseTag, before: "Link" },
    { name: "Highlight", parse: parseHighlight, before: "Emphasis" },
    { name: "InlineMath", parse: parseInlineMath, before: "Escape" },
    { name: "Comment", parse: parseComment, before: "Emphasis" },
    { name: "BlockId", parse: parseBlockId, before: "Link" },
  ],
};

/** How far past the end of the screen the tree is parsed ahead, in characters (as far as the editor's own background parser goes). */
export const PARSE_AHEAD_CHARS = 100_000;
/** The time one step of parsing ahead aims at, in milliseconds. */
const PARSE_STEP_MS = 6;
/** The longest one step may parse before it leaves the rest to the next frame, in milliseconds. */
const PARSE_STEP_LIMIT_MS = 20;
/** The characters the first step parses; later ones scale it to take about `PARSE_STEP_MS`. */
const FIRST_STEP_CHARS = 8_000;
const MIN_STEP_CHARS = 1_000;
const MAX_STEP_CHARS = 200_000;

/**
 * Parses the note ahead of the screen in short steps, one a frame, handing
 * each step's tree to the editor at once. The editor's own background parser
 * works in slices of up to 100 ms where the page has no idle callbacks (the
 * desktop window has none), finishes the part it parsed in one go when a key
 * comes, and hands its tree over only at the end; after these steps it finds
 * nothing left to do.
 */
class ParseAhead {
  private frame = -1;
  private stepChars = FIRST_STEP_CHARS;

  constructor(private readonly view: EditorView) {}

  update(update: ViewUpdate): void {
    // The first steps wait for the editor's first measuring (which changes its geometry): the
    // widgets drawn from their trees take their height from the measured lines.
    if (update.docChanged || update.viewportChanged || update.geometryChanged || syntaxTree(update.startState) !== syntaxTree(update.state)) this.schedule();
  }

  destroy(): void {
    if (this.frame >= 0) cancelAnimationFrame(this.frame);
    this.frame = -1;
  }

  private target(): number {
    return Math.min(this.view.state.doc.length, this.view.viewport.to + PARSE_AHEAD_CHARS);
  }

  private schedule(): void {
    if (this.frame >= 0 || typeof requestAnimationFrame !== "function" || syntaxTreeAvailable(this.view.state, this.target())) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = -1;
      this.step();
    });
  }

  private step(): void {
    const { state } = this.view;
    const target = this.target();
    if (syntaxTreeAvailable(state, target)) return;
    const before = syntaxTree(state);
    const started = performance.now();
    const tree = ensureSyntaxTree(state, Math.min(target, before.length + this.stepChars), PARSE_STEP_LIMIT_MS);
    const spent = performance.now() - started;
    const scaled = this.stepChars * (PARSE_STEP_MS / Math.max(spent, 0.5));
    this.stepChars = Math.round(Math.min(MAX_STEP_CHARS, this.stepChars * 2, Math.max(MIN_STEP_CHARS, scaled)));
    // An unfinished step keeps its work in the editor's parse and goes on in the next frame.
    if (tree !== null && tree !== before) this.view.dispatch({});
    else this.schedule();
  }
}

/** Parses the note ahead of the screen in steps of a few milliseconds, one a frame. */
export const parseAhead = ViewPlugin.fromClass(ParseAhead);
