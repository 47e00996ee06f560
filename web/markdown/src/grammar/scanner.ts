// The body scan: a line scanner with a fixed set of rules, not a full Markdown
// parser. It runs once per indexed note, so it makes one pass with no regular
// expressions per character, bounds every search for a closer by its line or
// paragraph, and remembers failed searches so no input goes quadratic.
import { LineIndex } from "./lineIndex";
import { markdownLinkFromParts, matchMarkdownLink, parseWikilink } from "./links";
import { isTagCodePoint, normalizeTag } from "./tags";
import type { BlockInfo, HeadingInfo, InlineTag, NoteLink, ScanOptions, ScanResult, SkipKind, SkipRange, TaskInfo } from "./types";

type LineKind = "blank" | "para" | "list" | "heading" | "code" | "other";

const TAB = 0x09;
const LINE_FEED = 0x0a;
const CARRIAGE_RETURN = 0x0d;
const SPACE = 0x20;
const BACKTICK = 0x60;
const TILDE = 0x7e;
const GREATER_THAN = 0x3e;
const HASH = 0x23;
const DOLLAR = 0x24;
const PERCENT = 0x25;
const OPEN_BRACKET = 0x5b;
const BANG = 0x21;
const BACKSLASH = 0x5c;
const CARET = 0x5e;
const COLON = 0x3a;
const SLASH = 0x2f;
const NO_BREAK_SPACE = 0xa0;

// Characters that may start something inside a line; everything else is skipped fast.
const INLINE_TRIGGER = new Uint8Array(128);
for (const character of "\\`%$![#^:") INLINE_TRIGGER[character.charCodeAt(0)] = 1;

// Characters after which a "#" may start a tag.
const TAG_LEAD = new Uint8Array(128);
for (const character of " \t\"([{'*_~>,;") TAG_LEAD[character.charCodeAt(0)] = 1;

// Characters that end a bare URL.
const URL_STOP = new Uint8Array(128);
for (let code = 0; code <= SPACE; code++) URL_STOP[code] = 1;
for (const character of '<>"`') URL_STOP[character.charCodeAt(0)] = 1;

const URL_TRAILING_PUNCTUATION = ".,;:!?'*_~]";

function isBlank(code: number): boolean {
  return code === SPACE || code === TAB;
}

function isDigit(code: number): boolean {
  return code >= 0x30 && code <= 0x39;
}

function isAsciiLetter(code: number): boolean {
  return (code >= 0x41 && code <= 0x5a) || (code >= 0x61 && code <= 0x7a);
}

function isSchemeCharacter(code: number): boolean {
  return isAsciiLetter(code) || isDigit(code) || code === 0x2b || code === 0x2e || code === 0x2d;
}

function isBlockIdCharacter(code: number): boolean {
  return isAsciiLetter(code) || isDigit(code) || code === 0x2d;
}

/** The column after a character at `column`: a tab advances to the next multiple of 4. */
function advanceColumn(code: number, column: number): number {
  return code === TAB ? column + 4 - (column % 4) : column + 1;
}

/** Removes blockquote markers from one line: blanks of fewer than 4 columns, ">" and one optional space, repeated. */
function stripQuoteMarkers(line: string): string {
  let position = 0;
  for (;;) {
    let column = 0;
    let cursor = position;
    while (cursor < line.length && isBlank(line.charCodeAt(cursor)) && column < 4) {
      column = advanceColumn(line.charCodeAt(cursor), column);
      cursor++;
    }
    if (column >= 4 || line.charCodeAt(cursor) !== GREATER_THAN) return line.slice(position);
    cursor++;
    if (line.charCodeAt(cursor) === SPACE) cursor++;
    position = cursor;
  }
}

/** Block text: line breaks as "\n", quote markers removed from every line, trimmed. */
function cleanBlockText(text: string): string {
  // Most blocks are one line: the same text without splitting and joining it again.
  if (!text.includes("\n")) return stripQuoteMarkers(text.endsWith("\r") ? text.slice(0, -1) : text).trim();
  return text
    .split("\n")
    .map((line) => stripQuoteMarkers(line.endsWith("\r") ? line.slice(0, -1) : line))
    .join("\n")
    .trim();
}

/** Backtick runs of the lines after a paragraph line, up to the line that would interrupt the paragraph. */
interface TickStretch {
  from: number;
  end: number;
  runs: Map<number, number[]>;
}

class MarkdownScanner {
  readonly links: NoteLink[] = [];
  readonly tags: InlineTag[] = [];
  readonly headings: HeadingInfo[] = [];
  readonly blocks: BlockInfo[] = [];
  readonly tasks: TaskInfo[] = [];
  readonly skips: SkipRange[] = [];

  private readonly text: string;
  private readonly collectSkips: boolean;

  private fence: { character: number; length: number; indent: number; depth: number; start: number } | null = null;
  private mathBlock: { start: number; close: number } | null = null;
  private comment: { start: number; close: number } | null = null;
  private codeSpanEnd = -1;

  private previousKind: LineKind = "blank";
  private listOpen = false;
  private paragraphStart = -1;
  private paragraphStartLine = 0;
  private paragraphEnd = -1;
  private blockTextStart = -1;
  private blockIdAllowed = false;
  private lineFirst = -1;
  private lineStartsParagraph = false;
  private runStart = -1;
  private runEnd = -1;
  private previousRunStart = -1;
  private previousRunEnd = -1;
  private previousRunText = "";
  private previousRunTextStart = -1;
  private mathFailAt = -1;
  private readonly failedTicks = new Set<number>();
  private readonly blockIds = new Set<string>();
  private tickStretch: TickStretch | null = null;

  // Where the global searches for "$$" and "%%" last found nothing, so they are never repeated.
  private noDoubleDollarFrom = Number.POSITIVE_INFINITY;
  private noDoublePercentFrom = Number.POSITIVE_INFINITY;

  private line = 0;
  private lineStart = 0;
  private lineEnd = 0;
  private contentEnd = 0;
  private previousContentEnd = 0;
  private multiLineCodeAllowed = false;
  private lineIndex: LineIndex | null = null;

  constructor(text: string, collectSkips: boolean) {
    this.text = text;
    this.collectSkips = collectSkips;
  }

  run(start: number, startLine: number): void {
    const { text } = this;
    let position = start;
    this.line = startLine;
    this.previousContentEnd = start;
    for (;;) {
      let lineEnd = text.indexOf("\n", position);
      if (lineEnd < 0) lineEnd = text.length;
      this.lineStart = position;
      this.lineEnd = lineEnd;
      this.contentEnd = lineEnd > position && text.charCodeAt(lineEnd - 1) === CARRIAGE_RETURN ? lineEnd - 1 : lineEnd;
      this.lineIndex = null;
      this.mathFailAt = -1;
      this.scanLine();
      this.previousContentEnd = this.contentEnd;
      if (lineEnd >= text.length) break;
      position = lineEnd + 1;
      this.line++;
    }
    const end = text.length;
    if (this.fence) this.addSkip(this.fence.start, end, "code");
    if (this.mathBlock) this.addSkip(this.mathBlock.start, end, "math");
    if (this.comment) this.addSkip(this.comment.start, end, "comment");
  }

  private addSkip(start: number, end: number, kind: SkipKind): void {
    if (this.collectSkips && end > start) this.skips.push({ start, end, kind });
  }

  private extendRun(): void {
    if (this.runStart < 0) this.runStart = this.lineStart;
    this.runEnd = this.contentEnd;
  }

  private endParagraph(): void {
    this.paragraphStart = -1;
  }

  /** Marks the current line as a paragraph line whose inline text starts at `first`. */
  private beginParagraphLine(first: number): void {
    const startsNew = this.previousKind !== "para" || this.paragraphStart < 0;
    if (startsNew) {
      this.paragraphStart = this.lineStart;
      this.paragraphStartLine = this.line;
      this.blockTextStart = first;
    }
    this.paragraphEnd = this.contentEnd;
    this.previousKind = "para";
    this.blockIdAllowed = true;
    this.lineFirst = first;
    this.lineStartsParagraph = startsNew;
    this.multiLineCodeAllowed = true;
  }

  private scanLine(): void {
    const { text } = this;
    const lineStart = this.lineStart;
    const contentEnd = this.contentEnd;

    if (this.codeSpanEnd >= 0) {
      this.extendRun();
      if (this.codeSpanEnd > contentEnd) return;
      const resume = this.codeSpanEnd;
      this.codeSpanEnd = -1;
      this.beginParagraphLine(resume);
      this.scanInline(resume, contentEnd, false);
      return;
    }

    if (this.fence) {
      const fence = this.fence;
      const { depth, position, column } = this.stripQuotes(lineStart, contentEnd, fence.depth);
      if (depth >= fence.depth) {
        this.extendRun();
        if (this.closesFence(position, column, contentEnd, fence)) {
          this.addSkip(fence.start, contentEnd, "code");
          this.fence = null;
        }
        return;
      }
      this.addSkip(fence.start, this.previousContentEnd, "code");
      this.fence = null;
    }

    if (this.mathBlock) {
      this.extendRun();
      const { start, close } = this.mathBlock;
      if (close >= contentEnd) return;
      this.mathBlock = null;
      this.addSkip(start, close + 2, "math");
      this.resumeAfterBlock(close + 2);
      return;
    }

    if (this.comment) {
      this.extendRun();
      const { start, close } = this.comment;
      if (close < 0 || close >= contentEnd) return;
      this.comment = null;
      this.addSkip(start, close + 2, "comment");
      this.beginParagraphLine(close + 2);
      this.scanInline(close + 2, contentEnd, false);
      return;
    }

    const { depth, position: afterPrefix, column: prefixColumn } = this.stripQuotes(lineStart, contentEnd, Number.POSITIVE_INFINITY);
    let first = afterPrefix;
    let column = prefixColumn;
    while (first < contentEnd && isBlank(text.charCodeAt(first))) {
      column = advanceColumn(text.charCodeAt(first), column);
      first++;
    }
    const indent = column - prefixColumn;

    if (first >= contentEnd) {
      if (this.runStart >= 0) {
        this.previousRunStart = this.runStart;
        this.previousRunEnd = this.runEnd;
        this.runStart = -1;
      }
      this.previousKind = "blank";
      this.endParagraph();
      this.failedTicks.clear();
      return;
    }
    this.extendRun();
    this.blockIdAllowed = false;
    this.multiLineCodeAllowed = false;
    const previous = this.previousKind;
    const code = text.charCodeAt(first);

    if (indent >= 4 && depth === 0 && !this.listOpen && previous !== "para" && previous !== "list") {
      this.addSkip(first, contentEnd, "code");
      this.previousKind = "code";
      this.endParagraph();
      return;
    }

    if ((code === BACKTICK || code === TILDE) && (indent < 4 || this.listOpen || depth > 0)) {
      let runEnd = first + 1;
      while (runEnd < contentEnd && text.charCodeAt(runEnd) === code) runEnd++;
      const length = runEnd - first;
      if (length >= 3 && !(code === BACKTICK && this.hasCharacter(BACKTICK, runEnd, contentEnd))) {
        this.fence = { character: code, length, indent, depth, start: first };
        this.previousKind = "code";
        this.endParagraph();
        if (indent === 0 && depth === 0) this.listOpen = false;
        return;
      }
    }

    if (code === DOLLAR && indent < 4 && text.charCodeAt(first + 1) === DOLLAR) {
      const close = this.nextDoubleDollar(first + 2);
      if (close >= contentEnd) {
        this.mathBlock = { start: first, close };
        this.previousKind = "other";
        this.endParagraph();
        return;
      }
    }

    if (code === HASH && indent < 4 && this.tryAtxHeading(first, contentEnd)) return;

    if ((code === 0x2d || code === 0x2a || code === 0x5f || code === 0x3d) && indent < 4) {
      if ((code === 0x3d || code === 0x2d) && previous === "para" && this.paragraphStart >= 0 && this.isUnderline(first, contentEnd, code)) {
        this.headings.push({
          level: code === 0x3d ? 1 : 2,
          text: this.paragraphText(),
          line: this.paragraphStartLine,
          slug: "",
        });
        this.previousKind = "heading";
        this.endParagraph();
        return;
      }
      if (code !== 0x3d && this.isThematicBreak(first, contentEnd, code)) {
        this.previousKind = "other";
        this.endParagraph();
        if (indent === 0 && depth === 0) this.listOpen = false;
        return;
      }
    }

    if (this.tryListItem(first, contentEnd)) return;

    if (depth === 0 && indent === 0 && previous !== "list" && previous !== "para") this.listOpen = false;
    this.beginParagraphLine(first);
    this.scanInline(first, contentEnd, false);
  }

  /** After a closed display-math block: whatever follows its "$$" on the line is scanned as text. */
  private resumeAfterBlock(resume: number): void {
    const { text, contentEnd } = this;
    let first = resume;
    while (first < contentEnd && isBlank(text.charCodeAt(first))) first++;
    if (first >= contentEnd) {
      this.previousKind = "other";
      this.endParagraph();
      return;
    }
    this.beginParagraphLine(first);
    this.scanInline(first, contentEnd, false);
  }

  /** Strips at most `limit` blockquote markers from the line start. */
  private stripQuotes(lineStart: number, contentEnd: number, limit: number): { depth: number; position: number; column: number } {
    const { text } = this;
    let depth = 0;
    let position = lineStart;
    let column = 0;
    while (depth < limit) {
      let cursor = position;
      let cursorColumn = column;
      while (cursor < contentEnd && isBlank(text.charCodeAt(cursor)) && cursorColumn - column < 4) {
        cursorColumn = advanceColumn(text.charCodeAt(cursor), cursorColumn);
        cursor++;
      }
      if (cursorColumn - column >= 4 || cursor >= contentEnd || text.charCodeAt(cursor) !== GREATER_THAN) break;
      cursor++;
      cursorColumn++;
      if (text.charCodeAt(cursor) === SPACE && cursor < contentEnd) {
        cursor++;
        cursorColumn++;
      }
      depth++;
      position = cursor;
      column = cursorColumn;
    }
    return { depth, position, column };
  }

  private closesFence(position: number, column: number, contentEnd: number, fence: NonNullable<MarkdownScanner["fence"]>): boolean {
    const { text } = this;
    const maxIndent = Math.max(3, fence.indent + 3);
    let cursor = position;
    let cursorColumn = column;
    while (cursor < contentEnd && isBlank(text.charCodeAt(cursor))) {
      cursorColumn = advanceColumn(text.charCodeAt(cursor), cursorColumn);
      cursor++;
    }
    if (cursorColumn - column > maxIndent) return false;
    let runEnd = cursor;
    while (runEnd < contentEnd && text.charCodeAt(runEnd) === fence.character) runEnd++;
    if (runEnd - cursor < fence.length) return false;
    for (let index = runEnd; index < contentEnd; index++) if (!isBlank(text.charCodeAt(index))) return false;
    return true;
  }

  private hasCharacter(code: number, from: number, to: number): boolean {
    for (let index = from; index < to; index++) if (this.text.charCodeAt(index) === code) return true;
    return false;
  }

  private nextDoubleDollar(from: number): number {
    if (from >= this.noDoubleDollarFrom) return -1;
    const found = this.text.indexOf("$$", from);
    if (found < 0) this.noDoubleDollarFrom = from;
    return found;
  }

  private nextDoublePercent(from: number): number {
    if (from >= this.noDoublePercentFrom) return -1;
    const found = this.text.indexOf("%%", from);
    if (found < 0) this.noDoublePercentFrom = from;
    return found;
  }

  private tryAtxHeading(first: number, contentEnd: number): boolean {
    const { text } = this;
    let markerEnd = first;
    while (markerEnd < contentEnd && text.charCodeAt(markerEnd) === HASH) markerEnd++;
    const level = markerEnd - first;
    if (level > 6 || (markerEnd < contentEnd && !isBlank(text.charCodeAt(markerEnd)))) return false;
    let textStart = markerEnd;
    while (textStart < contentEnd && isBlank(text.charCodeAt(textStart))) textStart++;
    let textEnd = contentEnd;
    while (textEnd > textStart && isBlank(text.charCodeAt(textEnd - 1))) textEnd--;
    let closing = textEnd;
    while (closing > textStart && text.charCodeAt(closing - 1) === HASH) closing--;
    if (closing < textEnd) {
      if (closing === textStart) textEnd = textStart;
      else if (isBlank(text.charCodeAt(closing - 1))) {
        textEnd = closing;
        while (textEnd > textStart && isBlank(text.charCodeAt(textEnd - 1))) textEnd--;
      }
    }
    this.headings.push({ level, text: text.slice(textStart, textEnd), line: this.line, slug: "" });
    this.previousKind = "heading";
    this.endParagraph();
    this.scanInline(textStart, textEnd, false);
    return true;
  }

  private isUnderline(first: number, contentEnd: number, code: number): boolean {
    const { text } = this;
    let index = first;
    while (index < contentEnd && text.charCodeAt(index) === code) index++;
    for (; index < contentEnd; index++) if (!isBlank(text.charCodeAt(index))) return false;
    return true;
  }

  private isThematicBreak(first: number, contentEnd: number, code: number): boolean {
    const { text } = this;
    let count = 0;
    for (let index = first; index < contentEnd; index++) {
      const current = text.charCodeAt(index);
      if (current === code) count++;
      else if (!isBlank(current)) return false;
    }
    return count >= 3;
  }

  /** The paragraph's lines joined with single spaces, markers and indentation removed. */
  private paragraphText(): string {
    const lines = this.text.slice(this.paragraphStart, this.paragraphEnd).split("\n");
    return lines
      .map((line) => stripQuoteMarkers(line.endsWith("\r") ? line.slice(0, -1) : line).trim())
      .join(" ")
      .trim();
  }

  private tryListItem(first: number, contentEnd: number): boolean {
    const { text } = this;
    const code = text.charCodeAt(first);
    let markerEnd = -1;
    if (code === 0x2d || code === 0x2a || code === 0x2b) {
      markerEnd = first + 1;
    } else if (isDigit(code)) {
      let index = first;
      while (index < contentEnd && isDigit(text.charCodeAt(index)) && index - first < 10) index++;
      const digits = index - first;
      const delimiter = text.charCodeAt(index);
      if (digits <= 9 && (delimiter === 0x2e || delimiter === 0x29)) markerEnd = index + 1;
    }
    if (markerEnd < 0 || (markerEnd < contentEnd && !isBlank(text.charCodeAt(markerEnd)))) return false;
    let contentStart = markerEnd;
    while (contentStart < contentEnd && isBlank(text.charCodeAt(contentStart))) contentStart++;
    if (text.charCodeAt(contentStart) === OPEN_BRACKET && contentStart + 2 < contentEnd) {
      const status = text.codePointAt(contentStart + 1);
      if (status !== undefined && status !== LINE_FEED && status !== CARRIAGE_RETURN) {
        const width = status > 0xffff ? 2 : 1;
        const closeBracket = contentStart + 1 + width;
        if (
          closeBracket < contentEnd &&
          text.charCodeAt(closeBracket) === 0x5d &&
          (closeBracket + 1 >= contentEnd || isBlank(text.charCodeAt(closeBracket + 1)))
        ) {
          const statusText = String.fromCodePoint(status);
          this.tasks.push({
            line: this.line,
            done: statusText !== " ",
            status: statusText,
            text: text.slice(closeBracket + 1, contentEnd).trim(),
          });
          contentStart = closeBracket + 1;
        }
      }
    }
    this.previousKind = "list";
    this.listOpen = true;
    this.endParagraph();
    this.blockTextStart = contentStart;
    this.blockIdAllowed = true;
    this.lineFirst = contentStart;
    this.lineStartsParagraph = false;
    this.multiLineCodeAllowed = true;
    this.scanInline(contentStart, contentEnd, false);
    return true;
  }

  private indexFor(from: number): LineIndex {
    const current = this.lineIndex;
    if (current && current.start <= from) return current;
    this.lineIndex = new LineIndex(this.text, from, this.contentEnd);
    return this.lineIndex;
  }

  /** Whether a line would interrupt a paragraph: blank, quote, fence, ATX heading or list marker. */
  private interruptsParagraph(lineStart: number, contentEnd: number): boolean {
    const { text } = this;
    let first = lineStart;
    while (first < contentEnd && isBlank(text.charCodeAt(first))) first++;
    if (first >= contentEnd) return true;
    const code = text.charCodeAt(first);
    if (code === GREATER_THAN) return true;
    if (code === BACKTICK || code === TILDE) {
      return first + 2 < contentEnd && text.charCodeAt(first + 1) === code && text.charCodeAt(first + 2) === code;
    }
    if (code === HASH) {
      let end = first;
      while (end < contentEnd && text.charCodeAt(end) === HASH) end++;
      return end - first <= 6 && (end >= contentEnd || isBlank(text.charCodeAt(end)));
    }
    if (code === 0x2d || code === 0x2a || code === 0x2b) return first + 1 >= contentEnd || isBlank(text.charCodeAt(first + 1));
    if (isDigit(code)) {
      let end = first;
      while (end < contentEnd && isDigit(text.charCodeAt(end))) end++;
      const delimiter = text.charCodeAt(end);
      return end - first <= 9 && (delimiter === 0x2e || delimiter === 0x29) && (end + 1 >= contentEnd || isBlank(text.charCodeAt(end + 1)));
    }
    return false;
  }

  /** The lines after the current one that a code span may continue into, with their backtick runs by length. */
  private stretchAfterLine(): TickStretch {
    const { text } = this;
    const from = this.lineEnd + 1;
    const cached = this.tickStretch;
    if (cached && cached.from <= from && from <= cached.end) return cached;
    const runs = new Map<number, number[]>();
    let lineStart = from;
    let end = text.length;
    while (lineStart < text.length) {
      let lineEnd = text.indexOf("\n", lineStart);
      if (lineEnd < 0) lineEnd = text.length;
      const contentEnd = lineEnd > lineStart && text.charCodeAt(lineEnd - 1) === CARRIAGE_RETURN ? lineEnd - 1 : lineEnd;
      if (this.interruptsParagraph(lineStart, contentEnd)) {
        end = lineStart;
        break;
      }
      let index = lineStart;
      while (index < contentEnd) {
        if (text.charCodeAt(index) !== BACKTICK) {
          index++;
          continue;
        }
        let runEnd = index + 1;
        while (runEnd < contentEnd && text.charCodeAt(runEnd) === BACKTICK) runEnd++;
        let list = runs.get(runEnd - index);
        if (!list) runs.set(runEnd - index, (list = []));
        list.push(index);
        index = runEnd;
      }
      lineStart = lineEnd + 1;
    }
    const stretch = { from, end: Math.min(end, text.length), runs };
    this.tickStretch = stretch;
    return stretch;
  }

  /** The end of the closing run of a code span opened on this line and closed on a later one, or -1. */
  private codeSpanAcrossLines(length: number): number {
    if (this.lineEnd >= this.text.length) return -1;
    const stretch = this.stretchAfterLine();
    const positions = stretch.runs.get(length);
    if (!positions) return -1;
    const from = this.lineEnd + 1;
    let low = 0;
    let high = positions.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (positions[middle] < from) low = middle + 1;
      else high = middle;
    }
    return low < positions.length ? positions[low] + length : -1;
  }

  private scanInline(from: number, to: number, linkText: boolean): void {
    const { text } = this;
    let index = from;
    let consumed = from;
    while (index < to) {
      const code = text.charCodeAt(index);
      if (code >= 128 || INLINE_TRIGGER[code] === 0) {
        index++;
        continue;
      }
      switch (code) {
        case BACKSLASH:
          index += 2;
          continue;
        case BACKTICK: {
          let runEnd = index + 1;
          while (runEnd < to && text.charCodeAt(runEnd) === BACKTICK) runEnd++;
          const length = runEnd - index;
          if (this.failedTicks.has(length)) {
            index = runEnd;
            continue;
          }
          const closer = this.indexFor(index).codeSpanCloser(runEnd - 1, length);
          if (closer >= 0 && closer + length <= to) {
            this.addSkip(index, closer + length, "code");
            index = consumed = closer + length;
            continue;
          }
          if (!linkText && this.multiLineCodeAllowed && (closer < 0 || closer >= to)) {
            const end = closer < 0 ? this.codeSpanAcrossLines(length) : -1;
            if (end >= 0) {
              this.addSkip(index, end, "code");
              this.codeSpanEnd = end;
              return;
            }
          }
          this.failedTicks.add(length);
          index = runEnd;
          continue;
        }
        case PERCENT: {
          if (text.charCodeAt(index + 1) !== PERCENT) break;
          const close = this.nextDoublePercent(index + 2);
          if (close >= 0 && close < this.contentEnd) {
            this.addSkip(index, close + 2, "comment");
            index = consumed = close + 2;
            continue;
          }
          if (linkText) {
            index += 2;
            continue;
          }
          this.comment = { start: index, close };
          return;
        }
        case DOLLAR: {
          const next = this.scanMath(index, to);
          if (next > index + 1) consumed = next;
          index = next;
          continue;
        }
        case BANG:
        case OPEN_BRACKET: {
          if (code === BANG && text.charCodeAt(index + 1) !== OPEN_BRACKET) break;
          const next = this.scanLink(index, to);
          if (next > 0) {
            index = consumed = next;
            continue;
          }
          index += code === BANG ? 2 : 1;
          continue;
        }
        case HASH: {
          if (linkText) break;
          const previous = index === from ? -1 : text.charCodeAt(index - 1);
          if (previous >= 0 && !(previous < 128 ? TAG_LEAD[previous] === 1 : previous === NO_BREAK_SPACE)) break;
          const next = this.scanTag(index, to);
          if (next > 0) {
            index = consumed = next;
            continue;
          }
          break;
        }
        case CARET: {
          if (!this.blockIdAllowed) break;
          if (index !== from && !isBlank(text.charCodeAt(index - 1))) break;
          const next = this.scanBlockId(index, to);
          if (next > 0) {
            index = consumed = next;
            continue;
          }
          break;
        }
        case COLON: {
          if (text.charCodeAt(index + 1) !== SLASH || text.charCodeAt(index + 2) !== SLASH) break;
          const next = this.scanUrl(index, Math.max(from, consumed), to);
          if (next > 0) {
            index = consumed = next;
            continue;
          }
          break;
        }
      }
      index++;
    }
  }

  /** Math at a "$": answers the position to continue from. */
  private scanMath(index: number, to: number): number {
    const { text } = this;
    if (text.charCodeAt(index + 1) === DOLLAR) {
      const close = this.nextDoubleDollar(index + 2);
      if (close > index + 2 && close + 2 <= to) {
        this.addSkip(index, close + 2, "math");
        return close + 2;
      }
      return index + 2;
    }
    if (index < this.mathFailAt) return index + 1;
    const next = text.charCodeAt(index + 1);
    if (index + 1 >= to || isBlank(next)) return index + 1;
    let cursor = index + 1;
    while (cursor < to) {
      const code = text.charCodeAt(cursor);
      if (code === BACKTICK) break;
      if (code === BACKSLASH) {
        cursor += 2;
        continue;
      }
      if (code === DOLLAR && !isBlank(text.charCodeAt(cursor - 1)) && !isDigit(text.charCodeAt(cursor + 1))) {
        this.addSkip(index, cursor + 1, "math");
        return cursor + 1;
      }
      cursor++;
    }
    this.mathFailAt = Math.min(cursor, to);
    return index + 1;
  }

  /** A wikilink or Markdown link at `index`: answers the position after it, or 0. */
  private scanLink(index: number, to: number): number {
    const { text } = this;
    const bracket = text.charCodeAt(index) === BANG ? index + 1 : index;
    if (text.charCodeAt(bracket + 1) === OPEN_BRACKET) {
      const wikilink = parseWikilink(text, index, to, this.line);
      if (wikilink) {
        this.links.push(wikilink);
        this.addSkip(wikilink.start, wikilink.end, "link");
        return wikilink.end;
      }
    }
    const parts = matchMarkdownLink(this.indexFor(index), index);
    if (!parts || parts.end > to) return 0;
    const link = markdownLinkFromParts(text, index, parts, this.line);
    if (!link) return 0;
    this.links.push(link);
    this.addSkip(link.start, link.end, "link");
    this.scanInline(parts.textStart, parts.textEnd, true);
    return parts.end;
  }

  /** A tag at the "#" at `index`: answers the position after it, or 0. */
  private scanTag(index: number, to: number): number {
    const { text } = this;
    let end = index + 1;
    let asciiOnly = true;
    while (end < to) {
      const code = text.codePointAt(end)!;
      if (!isTagCodePoint(code)) break;
      if (code >= 128) asciiOnly = false;
      end += code > 0xffff ? 2 : 1;
    }
    while (end > index + 1) {
      const last = text.charCodeAt(end - 1);
      if (last !== SLASH && last !== 0x2d) break;
      end--;
    }
    if (end === index + 1) return 0;
    const body = text.slice(index + 1, end);
    let tag: string;
    if (asciiOnly && body.charCodeAt(0) !== SLASH && !body.includes("//")) {
      tag = body.toLowerCase();
      let digitsOnly = true;
      for (let position = 0; position < tag.length && digitsOnly; position++) digitsOnly = isDigit(tag.charCodeAt(position));
      if (digitsOnly) return 0;
    } else {
      tag = normalizeTag(body);
      if (tag === "") return 0;
    }
    this.tags.push({ tag, line: this.line, start: index, end });
    this.addSkip(index, end, "tag");
    return end;
  }

  /** A "^id" block marker at `index` that only blanks follow: answers the position after it, or 0. */
  private scanBlockId(index: number, to: number): number {
    const { text } = this;
    let end = index + 1;
    while (end < to && isBlockIdCharacter(text.charCodeAt(end))) end++;
    if (end === index + 1) return 0;
    for (let position = end; position < this.contentEnd; position++) if (!isBlank(text.charCodeAt(position))) return 0;
    const id = text.slice(index + 1, end);
    if (!this.blockIds.has(id)) {
      this.blockIds.add(id);
      this.blocks.push({ id, line: this.line, text: this.blockText(index) });
    }
    // The id closes its block: a later id in the same paragraph names only the lines
    // after this one, so a paragraph of many ids is not copied once per id.
    this.blockTextStart = this.lineEnd + 1;
    return end;
  }

  private blockText(caret: number): string {
    if (caret === this.lineFirst && this.lineStartsParagraph) {
      if (this.previousRunStart < 0) return "";
      // Many ids may name the same earlier run; its text is made once.
      if (this.previousRunTextStart !== this.previousRunStart) {
        this.previousRunText = cleanBlockText(this.text.slice(this.previousRunStart, this.previousRunEnd));
        this.previousRunTextStart = this.previousRunStart;
      }
      return this.previousRunText;
    }
    const start = this.blockTextStart >= 0 && this.blockTextStart <= caret ? this.blockTextStart : this.lineFirst;
    return cleanBlockText(this.text.slice(start, caret));
  }

  /** A bare URL around the "://" at `colon`: answers the position after it, or 0. */
  private scanUrl(colon: number, lowest: number, to: number): number {
    const { text } = this;
    let schemeStart = colon;
    while (schemeStart > lowest && isSchemeCharacter(text.charCodeAt(schemeStart - 1))) schemeStart--;
    while (schemeStart < colon && !isAsciiLetter(text.charCodeAt(schemeStart))) schemeStart++;
    if (colon - schemeStart < 2) return 0;
    let end = colon + 3;
    while (end < to) {
      const code = text.charCodeAt(end);
      if (code < 128 && URL_STOP[code] === 1) break;
      end++;
    }
    let open = 0;
    let close = 0;
    for (let position = colon + 3; position < end; position++) {
      const code = text.charCodeAt(position);
      if (code === 0x28) open++;
      else if (code === 0x29) close++;
    }
    while (end > colon + 3) {
      const last = text[end - 1];
      if (URL_TRAILING_PUNCTUATION.includes(last)) {
        end--;
      } else if (last === ")" && close > open) {
        close--;
        end--;
      } else {
        break;
      }
    }
    if (end <= colon + 3) return 0;
    this.addSkip(schemeStart, end, "url");
    return end;
  }
}

/**
 * Scans a note body from `start` (at line `startLine`) for links, tags, headings,
 * block ids and tasks. Headings carry their raw inline text and an empty slug here;
 * `parseNote` reduces the text and hands out the slugs.
 */
export function scanMarkdown(text: string, start = 0, startLine = 0, options: ScanOptions = {}): ScanResult {
  const source = typeof text === "string" ? text : "";
  const scanner = new MarkdownScanner(source, options.collectSkips === true);
  const from = Math.max(0, Math.min(source.length, Math.floor(Number.isFinite(start) ? start : 0)));
  scanner.run(from, Math.max(0, Math.floor(Number.isFinite(startLine) ? startLine : 0)));
  return {
    links: scanner.links,
    tags: scanner.tags,
    headings: scanner.headings,
    blocks: scanner.blocks,
    tasks: scanner.tasks,
    skips: scanner.skips,
  };
}
