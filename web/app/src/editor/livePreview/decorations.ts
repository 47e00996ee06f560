import type { ChangeDesc, EditorState, Range } from "@codemirror/state";
import { Decoration, type DecorationSet } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import type { SyntaxNode, SyntaxNodeRef, Tree } from "@lezer/common";
import { hasExternalScheme, inlineToPlainText, lookupCallout, parseWikilinkText, splitImageAlt, type LinkSubpath } from "@corvane/markdown";
import { environmentOf, type EditorEnvironment } from "../environment";
import { frontmatterEnd, frontmatterMode } from "../frontmatterSpan";
import { internalLink } from "../linkAtPosition";
import { calloutFolds, isToggleFolded, mentionsContainers, parsedContainers, previewRefreshes } from "./foldState";
import {
  BulletWidget,
  CalloutHeadWidget,
  CheckboxWidget,
  CodeHeadWidget,
  HiddenBlockWidget,
  ImageWidget,
  MathWidget,
  MediaWidget,
  NoteEmbedWidget,
  RuleWidget,
  TableWidget,
  ToggleHeadWidget,
  WebEmbedWidget,
} from "./widgets";

/** Notes longer than this get no live decorations at all. */
export const LIVE_PREVIEW_MAX_CHARS = 700_000;

/** The live decorations and the ranges the cursor steps over in one move. */
export interface LiveDecorations {
  readonly decorations: DecorationSet;
  /**
   * The line decorations (classes and styles of whole lines), apart from the
   * rest: the editor compares the whole note's decorations on every change
   * and can skip unchanged stretches of a set only where it holds no
   * replacements.
   */
  readonly lines: DecorationSet;
  readonly atomic: DecorationSet;
  /**
   * The note holds ":::", so toggle or embed containers (whose decorations
   * span several blocks) may begin or end with an edit anywhere.
   */
  readonly containers: boolean;
  /** The spans that containers replace: nothing drawn inside them survives. */
  readonly replaced: readonly { from: number; to: number }[];
  /**
   * What the update that made this value decorated afresh: a span of whole
   * blocks, or null for the whole note.
   */
  readonly rebuilt: { from: number; to: number } | null;
  /**
   * Parsed text left undecorated for now because the parser reached it away
   * from the screen (kept by the block decorations of the whole note only).
   */
  readonly deferred?: readonly { from: number; to: number }[];
}

/**
 * Which decorations a build makes. The "blocks" part is everything that
 * shapes the layout or follows block structure (kept for the whole note);
 * the "inline" part is emphasis, code, tags, wikilinks, math and the like
 * inside lines, and the marks and widgets that stand for a block's markup
 * within one line (list, task, quote and heading marks, rules, callout
 * heads), which only the lines on screen need.
 */
export type LiveParts = "all" | "blocks" | "inline";

/** Inline nodes of the "inline" part, with whether the walk goes on into their children. */
const INLINE_NODES = new Map<string, boolean>([
  ["Emphasis", true],
  ["StrongEmphasis", true],
  ["Strikethrough", true],
  ["Highlight", true],
  ["InlineCode", false],
  ["Escape", false],
  ["Autolink", false],
  ["URL", false],
  ["Wikilink", false],
  ["InlineMath", false],
  ["Tag", false],
  ["Comment", false],
  ["BlockId", false],
  ["FootnoteRef", false],
]);

const ATX_HEADINGS = new Map([1, 2, 3, 4, 5, 6].map((level) => [`ATXHeading${level}`, level]));
const SETEXT_HEADINGS = new Map([1, 2].map((level) => [`SetextHeading${level}`, level]));

interface LineInfo {
  frontmatter?: boolean;
  heading?: number;
  quote?: number;
  callout?: { color: string; role: "title" | "body"; first: boolean; last: boolean };
  list?: { depth: number; first: boolean };
  listRaw?: boolean;
  listIndentHidden?: boolean;
  task?: "open" | "done";
  code?: "fence" | "first" | "last" | "only" | "line";
  table?: "delim" | "row";
  extraClass?: string[];
  styles?: string[];
}

const CALLOUT_LINE = /^(\s*>[ \t]?\[!)([\w-]+)\]([+-]?)([ \t]*)(.*)$/;
const CLOSING_FENCE = /^\s*(`{3,}|~{3,})\s*$/;
const MEDIA_KINDS = new Set(["audio", "video", "pdf"]);

const hidden = Decoration.replace({});

/**
 * Markup hidden inside a line next to text that stays shown (emphasis marks,
 * link brackets). A mark that the live theme hides, rather than a
 * replacement, so the editor draws no placeholder and cursor spacers for it.
 */
export const HIDDEN_TEXT_CLASS = "cm-cr-hidden-text";
const hiddenText = Decoration.mark({ class: HIDDEN_TEXT_CLASS });

/** The marks that may open a line before its text: indentation, quote, heading, list and task marks, a callout's type. */
const LINE_PREFIX = /^[ \t]*(?:>[ \t]?)*[ \t]*(?:#{1,6}[ \t]+|(?:[-*+]|\d+[.)])[ \t]+(?:\[.\][ \t]+)?)?(?:\[![\w-]+\][+-]?[ \t]*)?/;

/** Line decorations by their class and style: most lines of a note share a few of them. */
const lineDecorationCache = new Map<string, Decoration>();
const LINE_DECORATION_CACHE_LIMIT = 2_000;

function lineDecoration(className: string, style: string): Decoration {
  const key = className + "\n" + style;
  let decoration = lineDecorationCache.get(key);
  if (!decoration) {
    const attributes: Record<string, string> = {};
    if (className) attributes.class = className;
    if (style) attributes.style = style;
    if (lineDecorationCache.size >= LINE_DECORATION_CACHE_LIMIT) lineDecorationCache.clear();
    decoration = Decoration.line({ attributes });
    lineDecorationCache.set(key, decoration);
  }
  return decoration;
}

/** Marks that carry only a class, made once each: a long note holds thousands of them. */
const plainMarks = new Map<string, Decoration>();

function plainMark(className: string): Decoration {
  let mark = plainMarks.get(className);
  if (!mark) {
    mark = Decoration.mark({ class: className });
    plainMarks.set(className, mark);
  }
  return mark;
}

/** The builder's view of the editor state. */
class Builder {
  readonly doc;
  readonly ranges: Range<Decoration>[] = [];
  readonly atomic: Range<Decoration>[] = [];
  readonly lines = new Map<number, LineInfo>();
  readonly environment: EditorEnvironment;
  private readonly selectionLines: { from: number; to: number }[];
  listDepth = 0;
  quoteDepth = 0;
  callout: { revealed: boolean; titleLine: number } | null = null;
  /** Whether the node being walked belongs to the part this build makes. */
  emitting = true;
  private readonly scratch: LineInfo = {};

  constructor(
    readonly state: EditorState,
    readonly parts: LiveParts = "all",
  ) {
    this.doc = state.doc;
    this.environment = environmentOf(state);
    this.selectionLines = state.selection.ranges.map((range) => ({ from: this.doc.lineAt(range.from).number, to: this.doc.lineAt(range.to).number }));
  }

  overlapped(from: number, to: number): boolean {
    return this.state.selection.ranges.some((range) => range.from <= to && range.to >= from);
  }

  touched(fromLine: number, toLine: number): boolean {
    return this.selectionLines.some((span) => span.from <= toLine && span.to >= fromLine);
  }

  touchedRange(from: number, to: number): boolean {
    return this.touched(this.doc.lineAt(from).number, this.doc.lineAt(to).number);
  }

  line(number: number): LineInfo {
    if (!this.emitting) return this.scratch;
    let info = this.lines.get(number);
    if (!info) {
      info = {};
      this.lines.set(number, info);
    }
    return info;
  }

  eachLine(from: number, to: number, apply: (info: LineInfo, number: number) => void): void {
    if (!this.emitting) return;
    const last = this.doc.lineAt(to).number;
    for (let number = this.doc.lineAt(from).number; number <= last; number++) apply(this.line(number), number);
  }

  hide(from: number, to: number): void {
    if (to <= from || !this.emitting) return;
    const range = hidden.range(from, to);
    this.ranges.push(range);
    this.atomic.push(range);
  }

  /**
   * Hides markup within a line that sits next to shown text; atomic like
   * `hide`. Markup that opens the line's text (right after its indentation,
   * quote, list or heading marks, or at its very start) is replaced instead:
   * the editor places a cursor moving up or down to a line by its first
   * drawn nodes, which must stay what they were.
   */
  hideMarkup(from: number, to: number): void {
    if (to <= from || !this.emitting) return;
    const line = this.doc.lineAt(from);
    const textStart = line.from + (LINE_PREFIX.exec(line.text)?.[0].length ?? 0);
    const range = (from > textStart ? hiddenText : hidden).range(from, to);
    this.ranges.push(range);
    this.atomic.push(range);
  }

  replace(from: number, to: number, decoration: Decoration): void {
    if (!this.emitting) return;
    const range = decoration.range(from, to);
    this.ranges.push(range);
    this.atomic.push(range);
  }

  mark(from: number, to: number, className: string, attributes?: Record<string, string>): void {
    if (to <= from || !this.emitting) return;
    this.ranges.push((attributes ? Decoration.mark({ class: className, attributes }) : plainMark(className)).range(from, to));
  }

  /** A mark around inline content made by a block: it belongs to the inline part, so that it nests as the inline marks do. */
  inlineMark(from: number, to: number, className: string): void {
    if (to <= from || this.parts === "blocks") return;
    this.ranges.push(plainMark(className).range(from, to));
  }

  /**
   * A replacement within one line made by a block (a list or heading mark, a
   * checkbox, a callout's head): it belongs to the inline part, made only for
   * the lines on screen. The editor compares the whole note's block
   * decorations on every change, and replacements are what that comparison
   * cannot skip.
   */
  inlineReplace(from: number, to: number, decoration: Decoration): void {
    if (to <= from || this.parts === "blocks") return;
    const range = decoration.range(from, to);
    this.ranges.push(range);
    this.atomic.push(range);
  }

  /** Hides markup within one line for a block, in the inline part as `inlineReplace`. */
  inlineHide(from: number, to: number): void {
    this.inlineReplace(from, to, hidden);
  }

  resolved(target: string, subpath?: LinkSubpath): boolean {
    if (target === "" && subpath) return true;
    return this.environment.resolve(target, subpath).exists;
  }
}

function linkAttributes(builder: Builder, destination: string): Record<string, string> {
  const attributes: Record<string, string> = { "data-href": destination };
  if (hasExternalScheme(destination)) {
    attributes["data-ext"] = "1";
    return attributes;
  }
  const link = internalLink(destination);
  attributes["data-target"] = link.target;
  if (link.subpath && "heading" in link.subpath) attributes["data-heading"] = link.subpath.heading;
  if (link.subpath && "block" in link.subpath) attributes["data-block"] = link.subpath.block;
  if (!builder.resolved(link.target, link.subpath)) attributes["data-unresolved"] = "1";
  return attributes;
}

function wikilinkAttributes(target: string, subpath: LinkSubpath | undefined, unresolved: boolean): Record<string, string> {
  const attributes: Record<string, string> = { "data-target": target };
  if (subpath && "heading" in subpath) attributes["data-heading"] = subpath.heading;
  if (subpath && "block" in subpath) attributes["data-block"] = subpath.block;
  if (unresolved) attributes["data-unresolved"] = "1";
  return attributes;
}

function children(node: SyntaxNode, name: string): SyntaxNode[] {
  return node.getChildren(name);
}

function calloutAt(builder: Builder, node: SyntaxNode): boolean {
  if (builder.quoteDepth !== 1) return false;
  const first = builder.doc.lineAt(node.from);
  if (node.from !== first.from + (first.text.length - first.text.trimStart().length)) return false;
  const match = CALLOUT_LINE.exec(first.text);
  if (!match) return false;
  const type = match[2].toLowerCase();
  const known = lookupCallout(type);
  const color = known?.color ?? "blue";
  const icon = known?.icon ?? "edit";
  const sign = match[3];
  const title = match[5];
  const last = builder.doc.lineAt(node.to);
  const revealed = builder.touched(first.number, last.number);
  const folded = sign !== "" && (builder.state.field(calloutFolds, false)?.get(first.from) ?? sign === "-");
  const collapsed = folded && !revealed;
  const lastShown = collapsed ? first.number : last.number;
  for (let number = first.number; number <= lastShown; number++) {
    const info = builder.line(number);
    info.callout = { color, role: number === first.number ? "title" : "body", first: number === first.number, last: number === lastShown };
    info.quote = builder.quoteDepth;
  }
  builder.callout = { revealed, titleLine: first.number };
  if (!revealed) {
    const headEnd = first.from + match[1].length + match[2].length + 1 + sign.length + (title.trim() !== "" ? match[4].length : 0);
    const fallback = known?.title ?? type.charAt(0).toUpperCase() + type.slice(1);
    const label = title.trim() !== "" ? "" : fallback;
    builder.inlineReplace(first.from, headEnd, Decoration.replace({ widget: new CalloutHeadWidget(icon, label, sign !== "", folded, first.from) }));
    if (title.trim() !== "") builder.inlineMark(headEnd, first.to, "cm-cr-callout-title-text");
    if (collapsed) {
      builder.hide(first.to, node.to);
      return true;
    }
  }
  return false;
}

function fencedCode(builder: Builder, node: SyntaxNode): void {
  const doc = builder.doc;
  const first = doc.lineAt(node.from);
  const last = doc.lineAt(node.to);
  const opening = first.text.trimStart().slice(0, 3);
  const closed = last.number > first.number && CLOSING_FENCE.test(last.text) && last.text.trimStart().startsWith(opening);
  const contentLines = closed ? last.number - first.number - 1 : 0;
  if (!builder.touched(first.number, last.number) && closed && contentLines >= 1) {
    const info = node.getChild("CodeInfo");
    const language = info ? doc.sliceString(info.from, info.to).trim() : "";
    const code = doc.sliceString(doc.line(first.number + 1).from, doc.line(last.number - 1).to);
    builder.replace(first.from, first.to, Decoration.replace({ widget: new CodeHeadWidget(language, code), block: true }));
    builder.replace(last.from, last.to, Decoration.replace({ widget: new HiddenBlockWidget("fence"), block: true }));
    for (let number = first.number + 1; number < last.number; number++) {
      const position = contentLines === 1 ? "only" : number === first.number + 1 ? "first" : number === last.number - 1 ? "last" : "line";
      builder.line(number).code = position;
    }
    return;
  }
  for (let number = first.number; number <= last.number; number++) {
    const isFence = number === first.number || (number === last.number && number > first.number && CLOSING_FENCE.test(doc.line(number).text));
    builder.line(number).code = isFence ? "fence" : "line";
  }
}

function table(builder: Builder, node: SyntaxNode): void {
  const doc = builder.doc;
  const first = doc.lineAt(node.from);
  const last = doc.lineAt(node.to);
  if (!builder.touched(first.number, last.number) && node.from === first.from && builder.quoteDepth === 0 && builder.listDepth === 0) {
    const cells: number[] = [];
    for (const row of [node.getChild("TableHeader"), ...node.getChildren("TableRow")]) {
      if (!row) continue;
      for (const cell of row.getChildren("TableCell")) cells.push(cell.from - node.from);
    }
    const widget = new TableWidget(doc.sliceString(first.from, last.to), cells, builder.state.field(previewRefreshes, false) ?? 0);
    builder.replace(first.from, last.to, Decoration.replace({ widget, block: true }));
    return;
  }
  for (let number = first.number; number <= last.number; number++) builder.line(number).table = number === first.number + 1 ? "delim" : "row";
}

function mathBlock(builder: Builder, node: SyntaxNode): void {
  const doc = builder.doc;
  const first = doc.lineAt(node.from);
  const last = doc.lineAt(node.to);
  const tex = doc.sliceString(node.from, node.to).trim().replace(/^\$\$/, "").replace(/\$\$$/, "").trim();
  const wholeLines = doc.sliceString(first.from, node.from).trim() === "" && node.to === last.to;
  if (!builder.touched(first.number, last.number) && wholeLines && builder.quoteDepth === 0 && builder.listDepth === 0 && tex !== "") {
    builder.replace(first.from, last.to, Decoration.replace({ widget: new MathWidget(tex, true, last.number - first.number + 1), block: true }));
    return;
  }
  builder.eachLine(node.from, node.to, (info) => {
    info.code = "line";
  });
}

function embed(builder: Builder, node: SyntaxNode): void {
  const doc = builder.doc;
  const source = doc.sliceString(node.from, node.to);
  const parsed = parseWikilinkText(source);
  if (!parsed) return;
  if (builder.overlapped(node.from, node.to)) {
    builder.mark(node.from, node.to, "cm-cr-link cm-cr-wikilink cm-cr-embed-src");
    return;
  }
  const resolved = builder.environment.resolve(parsed.target, parsed.subpath);
  if (!resolved.exists || resolved.path === null) {
    builder.mark(node.from, node.to, "cm-cr-link cm-cr-wikilink cm-cr-link-unresolved", wikilinkAttributes(parsed.target, parsed.subpath, true));
    return;
  }
  const line = doc.lineAt(node.from);
  const wholeLine = line.text.trim() === source;
  const label = parsed.alias ?? parsed.target;
  if (resolved.category === "image") {
    builder.replace(node.from, node.to, Decoration.replace({ widget: new ImageWidget({ kind: "vault", path: resolved.path }, parsed.alias ?? "", label, parsed.size?.width, parsed.size?.height) }));
  } else if (resolved.category !== null && MEDIA_KINDS.has(resolved.category)) {
    const page = parsed.subpath && "heading" in parsed.subpath ? parsed.subpath.heading : undefined;
    const widget = new MediaWidget(resolved.category as "audio" | "video" | "pdf", resolved.path, label, page, parsed.size?.width);
    if (wholeLine) builder.replace(line.from, line.to, Decoration.replace({ widget, block: true }));
    else builder.replace(node.from, node.to, Decoration.replace({ widget }));
  } else if (resolved.category === "note") {
    const widget = new NoteEmbedWidget(parsed.subpath ? { target: parsed.target, subpath: parsed.subpath } : { target: parsed.target }, source);
    if (wholeLine) builder.replace(line.from, line.to, Decoration.replace({ widget, block: true }));
    else builder.replace(node.from, node.to, Decoration.replace({ widget }));
  } else {
    builder.mark(node.from, node.to, "cm-cr-link cm-cr-wikilink", wikilinkAttributes(parsed.target, parsed.subpath, false));
  }
}

function wikilink(builder: Builder, node: SyntaxNode): void {
  const source = builder.doc.sliceString(node.from, node.to);
  const parsed = parseWikilinkText(source);
  if (!parsed) return;
  const unresolved = !builder.resolved(parsed.target, parsed.subpath);
  const className = "cm-cr-link cm-cr-wikilink" + (unresolved ? " cm-cr-link-unresolved" : "");
  const attributes = wikilinkAttributes(parsed.target, parsed.subpath, unresolved);
  if (builder.overlapped(node.from, node.to)) {
    builder.mark(node.from, node.to, className, attributes);
    return;
  }
  builder.hideMarkup(node.from, node.from + parsed.displayStart);
  builder.mark(node.from + parsed.displayStart, node.from + parsed.displayEnd, className, attributes);
  builder.hideMarkup(node.from + parsed.displayEnd, node.to);
}

function markdownLink(builder: Builder, node: SyntaxNode): void {
  const marks = children(node, "LinkMark");
  const url = node.getChild("URL");
  if (marks.length < 4 || !url) return;
  const destination = builder.doc.sliceString(url.from, url.to);
  builder.mark(marks[0].to, marks[1].from, "cm-cr-link cm-cr-link-md", linkAttributes(builder, destination));
  if (!builder.overlapped(node.from, node.to)) {
    builder.hideMarkup(marks[0].from, marks[0].to);
    builder.hideMarkup(marks[1].from, node.to);
  }
}

function image(builder: Builder, node: SyntaxNode): void {
  const marks = children(node, "LinkMark");
  const url = node.getChild("URL");
  if (marks.length < 4 || !url || builder.overlapped(node.from, node.to)) return;
  const destination = builder.doc.sliceString(url.from, url.to);
  const { alt, width, height } = splitImageAlt(builder.doc.sliceString(marks[0].to, marks[1].from));
  let source: ConstructorParameters<typeof ImageWidget>[0];
  if (hasExternalScheme(destination)) {
    source = { kind: "external", url: destination };
  } else {
    const link = internalLink(destination);
    const resolved = builder.environment.resolve(link.target, link.subpath);
    source = { kind: "vault", path: resolved.exists && resolved.path !== null ? resolved.path : link.target };
  }
  builder.replace(node.from, node.to, Decoration.replace({ widget: new ImageWidget(source, alt, alt || destination, width, height) }));
}

/** Decorates the toggle and embed containers; answers the spans they replace, or null when the note holds no ":::". */
function containers(builder: Builder, start: number): { from: number; to: number }[] | null {
  const state = builder.state;
  const doc = builder.doc;
  if (!mentionsContainers(state)) return null;
  const blocks = parsedContainers(state);
  const replaced: { from: number; to: number }[] = [];
  const collapsed: { from: number; to: number }[] = [];
  for (const block of blocks) {
    const head = doc.line(block.openLine + 1);
    if (head.from < start) continue;
    if (collapsed.some((range) => head.from > range.from && head.from <= range.to)) continue;
    const closing = block.closeLine === null ? null : doc.line(block.closeLine + 1);
    const endLine = closing ?? doc.line(doc.lines);
    const anyTouched = builder.touched(head.number, endLine.number);
    if (block.kind === "embed") {
      if (anyTouched) {
        builder.eachLine(head.from, endLine.to, (info) => (info.extraClass ??= []).push("cm-cr-container-src"));
      } else {
        const source = doc.sliceString(head.from, endLine.to);
        builder.replace(head.from, endLine.to, Decoration.replace({ widget: new WebEmbedWidget(source, false), block: true }));
        replaced.push({ from: head.from, to: endLine.to });
      }
      continue;
    }
    const folded = isToggleFolded(state, block);
    const headInfo = builder.line(head.number);
    (headInfo.extraClass ??= []).push("cm-cr-toggle-head-line");
    (headInfo.styles ??= []).push(`--cr-toggle-depth:${block.depth}`);
    const headTouched = builder.touched(head.number, head.number);
    if (headTouched) headInfo.extraClass.push("cm-cr-container-src");
    else {
      const title = block.arg.trim() === "" ? "Toggle" : inlineToPlainText(block.arg);
      builder.replace(head.from, head.to, Decoration.replace({ widget: new ToggleHeadWidget(title, folded) }));
      replaced.push({ from: head.from, to: head.to });
    }
    const bodyTouched = endLine.number > head.number && builder.touched(head.number + 1, endLine.number);
    if (folded && !bodyTouched && endLine.number > head.number) {
      builder.hide(head.to, endLine.to);
      replaced.push({ from: head.to, to: endLine.to });
      collapsed.push({ from: head.to, to: endLine.to });
      continue;
    }
    const bodyEnd = closing ? closing.number - 1 : endLine.number;
    for (let number = head.number + 1; number <= bodyEnd; number++) {
      const info = builder.line(number);
      (info.extraClass ??= []).push("cm-cr-toggle-body");
      (info.styles ??= []).push(`--cr-toggle-body-depth:${block.depth}`);
    }
    if (closing) {
      if (builder.touched(closing.number, closing.number)) (builder.line(closing.number).extraClass ??= []).push("cm-cr-container-src");
      else {
        builder.replace(closing.from, closing.to, Decoration.replace({ widget: new HiddenBlockWidget("toggle-end"), block: true }));
        replaced.push({ from: closing.from, to: closing.to });
      }
    }
  }
  if (replaced.length === 0) return replaced;
  const inside = (range: Range<Decoration>) => range.from < range.to && replaced.some((span) => strictlyInside(range, span));
  for (const list of [builder.ranges, builder.atomic]) {
    const kept = list.filter((range) => !inside(range) || range.value.spec.widget !== undefined);
    list.length = 0;
    list.push(...kept);
  }
  return replaced;
}

function strictlyInside(range: Range<Decoration>, span: { from: number; to: number }): boolean {
  return range.from >= span.from && range.to <= span.to && !(range.from === span.from && range.to === span.to);
}

/**
 * Whether a paragraph's text may hold nodes of the "blocks" part: links,
 * images and embeds start with "[" or "![", quote marks of its further lines
 * are ">". Other paragraphs hold inline nodes only.
 */
function holdsBlockParts(text: string): boolean {
  return text.includes("[") || text.includes(">");
}

function walk(builder: Builder, tree: Tree, start: number, end?: number): void {
  const doc = builder.doc;
  tree.iterate({
    from: start,
    to: end,
    enter: (ref: SyntaxNodeRef) => {
      if (ref.to <= start && ref.name !== "Document") return false;
      const inline = INLINE_NODES.get(ref.name);
      if (builder.parts !== "all") {
        if (inline !== undefined && builder.parts === "blocks") return inline;
        if (builder.parts === "blocks" && ref.name === "Paragraph" && !holdsBlockParts(doc.sliceString(ref.from, ref.to))) return false;
        builder.emitting = (inline !== undefined) === (builder.parts === "inline");
      }
      switch (ref.name) {
        case "BulletList":
        case "OrderedList":
          builder.listDepth++;
          return true;
        case "Blockquote": {
          builder.quoteDepth++;
          if (builder.quoteDepth === 1 && calloutAt(builder, ref.node)) {
            builder.quoteDepth--;
            builder.callout = null;
            return false;
          }
          if (!builder.callout) builder.eachLine(ref.from, ref.to, (info) => (info.quote = builder.quoteDepth));
          return true;
        }
        case "QuoteMark": {
          const line = doc.lineAt(ref.from);
          const callout = builder.callout;
          if (callout && (callout.revealed || line.number === callout.titleLine)) return false;
          if (!callout && builder.touched(line.number, line.number)) return false;
          builder.inlineHide(ref.from, Math.min(line.to, ref.to + (doc.sliceString(ref.to, ref.to + 1) === " " ? 1 : 0)));
          return false;
        }
        case "ListItem": {
          const first = doc.lineAt(ref.from).number;
          builder.eachLine(ref.from, ref.to, (info, number) => {
            info.list = { depth: builder.listDepth - 1, first: number === first };
            if (builder.touched(number, number)) info.listRaw = true;
          });
          return true;
        }
        case "ListMark": {
          const line = doc.lineAt(ref.from);
          if (builder.touched(line.number, line.number)) return false;
          const spaceEnd = Math.min(line.to, ref.to + (doc.sliceString(ref.to, ref.to + 1) === " " ? 1 : 0));
          const item = ref.node.parent;
          const list = item?.parent;
          if (list?.name === "BulletList") {
            if (item?.getChild("Task")) builder.inlineHide(ref.from, spaceEnd);
            else builder.inlineReplace(ref.from, spaceEnd, Decoration.replace({ widget: new BulletWidget() }));
          } else if (list?.name === "OrderedList" && builder.quoteDepth === 0) {
            builder.mark(ref.from, spaceEnd, "cm-cr-olmark");
          }
          return false;
        }
        case "TaskMarker": {
          const status = doc.sliceString(ref.from + 1, ref.from + 2);
          builder.inlineReplace(ref.from, ref.to, Decoration.replace({ widget: new CheckboxWidget(status, ref.from) }));
          builder.line(doc.lineAt(ref.from).number).task = status === " " ? "open" : "done";
          return false;
        }
        case "HeaderMark": {
          const parent = ref.node.parent?.name ?? "";
          if (!parent.startsWith("ATXHeading")) return false;
          const line = doc.lineAt(ref.from);
          if (builder.touched(line.number, line.number)) return false;
          const firstNonBlank = line.from + (line.text.length - line.text.trimStart().length);
          if (ref.from === firstNonBlank) builder.inlineHide(ref.from, Math.min(line.to, ref.to + 1));
          else builder.inlineHide(Math.max(line.from, ref.from - 1), ref.to);
          return false;
        }
        case "HorizontalRule": {
          const line = doc.lineAt(ref.from);
          if (!builder.touched(line.number, line.number) && ref.from === line.from && builder.quoteDepth === 0) {
            builder.inlineReplace(ref.from, ref.to, Decoration.replace({ widget: new RuleWidget() }));
          }
          return false;
        }
        case "FencedCode":
          fencedCode(builder, ref.node);
          return false;
        case "CodeBlock":
          builder.eachLine(ref.from, ref.to, (info) => (info.code = "line"));
          return false;
        case "Table":
          table(builder, ref.node);
          return false;
        case "MathBlock":
          mathBlock(builder, ref.node);
          return false;
        case "Emphasis":
        case "StrongEmphasis":
        case "Strikethrough":
        case "Highlight": {
          const className = { Emphasis: "cm-cr-em", StrongEmphasis: "cm-cr-strong", Strikethrough: "cm-cr-strike", Highlight: "cm-cr-highlight" }[ref.name];
          builder.mark(ref.from, ref.to, className);
          if (!builder.overlapped(ref.from, ref.to)) {
            const markName = { Emphasis: "EmphasisMark", StrongEmphasis: "EmphasisMark", Strikethrough: "StrikethroughMark", Highlight: "HighlightMark" }[ref.name];
            for (const mark of children(ref.node, markName)) builder.hideMarkup(mark.from, mark.to);
          }
          return true;
        }
        case "InlineCode":
          builder.mark(ref.from, ref.to, "cm-cr-code-inline");
          if (!builder.overlapped(ref.from, ref.to)) for (const mark of children(ref.node, "CodeMark")) builder.hideMarkup(mark.from, mark.to);
          return false;
        case "Escape":
          if (!builder.overlapped(ref.from, ref.to) && ref.to - ref.from === 2) builder.hideMarkup(ref.from, ref.from + 1);
          return false;
        case "Link":
          markdownLink(builder, ref.node);
          return false;
        case "Image":
          image(builder, ref.node);
          return false;
        case "Autolink": {
          const url = ref.node.getChild("URL");
          if (url) builder.mark(url.from, url.to, "cm-cr-link cm-cr-link-url", linkAttributes(builder, doc.sliceString(url.from, url.to)));
          if (url && !builder.overlapped(ref.from, ref.to)) {
            builder.hideMarkup(ref.from, url.from);
            builder.hideMarkup(url.to, ref.to);
          }
          return false;
        }
        case "URL":
          builder.mark(ref.from, ref.to, "cm-cr-link cm-cr-link-url", linkAttributes(builder, doc.sliceString(ref.from, ref.to)));
          return false;
        case "Wikilink":
          wikilink(builder, ref.node);
          return false;
        case "Embed":
          embed(builder, ref.node);
          return false;
        case "InlineMath": {
          if (builder.overlapped(ref.from, ref.to)) {
            builder.mark(ref.from, ref.to, "cm-cr-math-src");
            return false;
          }
          const marks = children(ref.node, "InlineMathMark");
          const tex = marks.length === 2 ? doc.sliceString(marks[0].to, marks[1].from).trim() : "";
          if (tex !== "") builder.replace(ref.from, ref.to, Decoration.replace({ widget: new MathWidget(tex, false) }));
          return false;
        }
        case "Tag":
          builder.mark(ref.from, ref.to, "cm-cr-tag", { "data-tag": doc.sliceString(ref.from + 1, ref.to) });
          return false;
        case "Comment":
          builder.mark(ref.from, ref.to, "cm-cr-comment");
          return false;
        case "BlockId":
          builder.mark(ref.from, ref.to, "cm-cr-blockid");
          return false;
        case "FootnoteRef":
          builder.mark(ref.from, ref.to, "cm-cr-footnote-ref");
          return false;
        case "LinkReference":
          if (doc.sliceString(ref.from, ref.from + 2) === "[^") builder.mark(ref.from, ref.to, "cm-cr-footnote-def");
          return false;
        default: {
          const atx = ATX_HEADINGS.get(ref.name);
          const setext = SETEXT_HEADINGS.get(ref.name);
          if (atx !== undefined) builder.line(doc.lineAt(ref.from).number).heading = atx;
          else if (setext !== undefined) builder.eachLine(ref.from, ref.to, (info) => (info.heading = setext));
          return true;
        }
      }
    },
    leave: (ref) => {
      if (ref.name === "BulletList" || ref.name === "OrderedList") builder.listDepth--;
      else if (ref.name === "Blockquote") {
        builder.quoteDepth--;
        if (builder.quoteDepth === 0) builder.callout = null;
      }
    },
  });
}

/**
 * The deepest quote and list levels whose depth a line carries as a class
 * (the stylesheet sets the depth variable for each); deeper lines carry it in
 * their style. Lines that share classes share their computed style, where a
 * style of their own is parsed and matched for each line.
 */
const QUOTE_DEPTH_CLASSES = 3;
const LIST_DEPTH_CLASSES = 5;
/** The callout colours the stylesheet has a class for; another one goes in the line's style. */
const CALLOUT_COLOR_CLASSES = new Set(["blue", "cyan", "green", "yellow", "orange", "red", "purple", "gray"]);

function lineDecorations(builder: Builder): Range<Decoration>[] {
  const result: Range<Decoration>[] = [];
  for (const [number, info] of builder.lines) {
    const classes: string[] = [];
    const styles: string[] = [...(info.styles ?? [])];
    if (info.frontmatter) classes.push("cm-cr-fm-line");
    if (info.heading) classes.push("cm-cr-h", `cm-cr-h${info.heading}`);
    if (info.quote) {
      classes.push("cm-cr-quote");
      if (info.quote <= QUOTE_DEPTH_CLASSES) classes.push(`cm-cr-quote-d${info.quote}`);
      else styles.push(`--cr-quote-depth:${info.quote}`);
    }
    if (info.callout) {
      const callout = info.callout;
      classes.push("cm-cr-callout", `cm-cr-callout-${callout.role}`);
      if (callout.first) classes.push("cm-cr-callout-first");
      if (callout.last) classes.push("cm-cr-callout-last");
      if (CALLOUT_COLOR_CLASSES.has(callout.color)) classes.push(`cm-cr-callout-color-${callout.color}`);
      else styles.push(`--cr-callout-color:var(--cr-callout-${callout.color})`);
    }
    if (info.list) {
      classes.push("cm-cr-li");
      if (info.list.first) classes.push("cm-cr-li-first");
      if (info.listRaw) classes.push("cm-cr-li-raw");
      if (info.list.depth <= LIST_DEPTH_CLASSES) classes.push(`cm-cr-li-d${info.list.depth}`);
      else styles.push(`--cr-li-depth:${info.list.depth}`);
    }
    if (info.task) classes.push("cm-cr-task", info.task === "done" ? "cm-cr-task-done" : "cm-cr-task-open");
    if (info.code) {
      classes.push("cm-cr-code", info.code === "fence" ? "cm-cr-code-fence" : "cm-cr-code-line");
      if (info.code === "first" || info.code === "only") classes.push("cm-cr-code-first");
      if (info.code === "last" || info.code === "only") classes.push("cm-cr-code-last");
    }
    if (info.table) classes.push("cm-cr-table-src", info.table === "delim" ? "cm-cr-table-delim" : "cm-cr-table-row");
    if (info.extraClass) classes.push(...info.extraClass);
    if (classes.length === 0 && styles.length === 0) continue;
    const line = builder.doc.line(number);
    result.push(lineDecoration(classes.join(" "), styles.join(";")).range(line.from));
    // Untouched list lines outside quotes and code hide their leading indentation.
    if (info.list && !info.listRaw && !info.quote && !info.code) {
      const indent = line.text.length - line.text.trimStart().length;
      if (indent > 0) builder.hide(line.from, line.from + indent);
    }
  }
  return result;
}

function isReplacement(range: Range<Decoration>): boolean {
  return range.value.spec.widget !== undefined || (range.to > range.from && range.value.spec.class === undefined && range.value.spec.attributes === undefined);
}

function withoutNestedReplacements(ranges: Range<Decoration>[]): Range<Decoration>[] {
  const sorted = ranges.slice().sort((a, b) => a.from - b.from || b.to - a.to);
  const kept: Range<Decoration>[] = [];
  let coveredTo = -1;
  for (const range of sorted) {
    if (isReplacement(range)) {
      // A replacement inside one already kept (a hidden mark inside a replaced block) adds nothing.
      if (range.to <= coveredTo && range.from < coveredTo) continue;
      coveredTo = Math.max(coveredTo, range.to);
    }
    kept.push(range);
  }
  return kept;
}

function toSet(ranges: Range<Decoration>[]): DecorationSet {
  return Decoration.set(withoutNestedReplacements(ranges), true);
}

const NO_DECORATIONS: LiveDecorations = { decorations: Decoration.none, lines: Decoration.none, atomic: Decoration.none, containers: false, replaced: [], rebuilt: null };

/** The live decorations of a state over the tree parsed so far (or `tree`): by default the "blocks" part, for the whole note. */
export function buildLiveDecorations(state: EditorState, tree: Tree = syntaxTree(state), parts: LiveParts = "blocks"): LiveDecorations {
  if (state.doc.length > LIVE_PREVIEW_MAX_CHARS) return NO_DECORATIONS;
  const builder = new Builder(state, parts);
  const end = frontmatterEnd(state);
  let start = 0;
  if (end !== null) {
    start = end;
    if (state.facet(frontmatterMode) !== "source" && end < state.doc.length) {
      builder.replace(0, end, Decoration.replace({ widget: new HiddenBlockWidget("frontmatter", state.doc.lineAt(end).number), block: true }));
    } else {
      builder.eachLine(0, end, (info) => (info.frontmatter = true));
    }
  }
  walk(builder, tree, start);
  const replaced = containers(builder, start);
  const lines = lineDecorations(builder);
  return {
    decorations: toSet(builder.ranges),
    lines: Decoration.set(lines, true),
    atomic: toSet(builder.atomic),
    containers: replaced !== null,
    replaced: replaced ?? [],
    rebuilt: null,
  };
}

/**
 * The "inline" part of the live decorations between `from` and `to` (the
 * lines on screen), leaving out what the containers of `blocks` replace.
 */
export function buildInlineDecorations(state: EditorState, blocks: LiveDecorations, from: number, to: number, tree: Tree = syntaxTree(state)): LiveDecorations {
  if (state.doc.length > LIVE_PREVIEW_MAX_CHARS) return NO_DECORATIONS;
  const ranges = inlineRanges(state, blocks, from, to, tree);
  return {
    decorations: Decoration.set(ranges.decorations, true),
    lines: Decoration.none,
    atomic: Decoration.set(ranges.atomic, true),
    containers: blocks.containers,
    replaced: blocks.replaced,
    rebuilt: null,
  };
}

/**
 * The ranges of the "inline" part between `from` and `to` (whole blocks),
 * without what the containers of `blocks` replace, in no particular order.
 */
export function inlineRanges(
  state: EditorState,
  blocks: LiveDecorations,
  from: number,
  to: number,
  tree: Tree = syntaxTree(state),
): { decorations: Range<Decoration>[]; atomic: Range<Decoration>[] } {
  const builder = new Builder(state, "inline");
  const start = Math.max(from, frontmatterEnd(state) ?? 0);
  if (start <= to) walk(builder, tree, start, to);
  const replaced = blocks.replaced;
  const shown = (range: Range<Decoration>) => !replaced.some((span) => strictlyInside(range, span));
  const keep = (ranges: Range<Decoration>[]) => (replaced.length === 0 ? ranges : ranges.filter(shown));
  return { decorations: withoutNestedReplacements(keep(builder.ranges)), atomic: withoutNestedReplacements(keep(builder.atomic)) };
}

/**
 * The live decorations after a change of the document or the selection that
 * touches only [from, to] (whole blocks): the earlier set mapped, with that
 * span decorated afresh. Other changes need `buildLiveDecorations`.
 */
export function rebuildLiveSpan(
  previous: LiveDecorations,
  state: EditorState,
  changes: ChangeDesc,
  from: number,
  to: number,
): LiveDecorations {
  const builder = new Builder(state, "blocks");
  walk(builder, syntaxTree(state), from, to);
  const lines = lineDecorations(builder);
  const outside = (rangeFrom: number, rangeTo: number) => rangeTo < from || rangeFrom > to;
  // Blocks that only touch the span are walked too; their decorations stay as they were.
  const inside = (ranges: Range<Decoration>[]) => withoutNestedReplacements(ranges.filter((range) => !outside(range.from, range.to)));
  const replaceSpan = (set: DecorationSet, fresh: Range<Decoration>[]) =>
    set.map(changes).update({ filter: outside, filterFrom: from, filterTo: to, add: inside(fresh), sort: true });
  return {
    decorations: replaceSpan(previous.decorations, builder.ranges),
    lines: replaceSpan(previous.lines, lines),
    atomic: replaceSpan(previous.atomic, builder.atomic),
    containers: previous.containers,
    replaced: previous.replaced,
    rebuilt: { from, to },
  };
}
