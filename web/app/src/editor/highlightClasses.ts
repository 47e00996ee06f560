import { type ChangeDesc, type EditorState, Facet, Prec, type Range, RangeSetBuilder } from "@codemirror/state";
import { Decoration, type DecorationSet, type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import { highlightTree, tagHighlighter, tags } from "@lezer/highlight";
import type { Tree } from "@lezer/common";
import { crBlockId, crFootnote, crFrontmatter, crHighlight, crMath, crTag } from "./syntax";
import { blockSpan, settledEnd } from "./treeChanges";
import { joinedSpans, type Span } from "./livePreview/spans";

/** Highlight classes of the Markdown source and of code in fenced blocks (the `cm-hl-` family). */
export const editorHighlighter = tagHighlighter([
  { tag: tags.heading, class: "cm-hl-h" },
  { tag: tags.heading1, class: "cm-hl-h cm-hl-h1" },
  { tag: tags.heading2, class: "cm-hl-h cm-hl-h2" },
  { tag: tags.heading3, class: "cm-hl-h cm-hl-h3" },
  { tag: tags.heading4, class: "cm-hl-h cm-hl-h4" },
  { tag: tags.heading5, class: "cm-hl-h cm-hl-h5" },
  { tag: tags.heading6, class: "cm-hl-h cm-hl-h6" },
  { tag: tags.strong, class: "cm-hl-strong" },
  { tag: tags.emphasis, class: "cm-hl-em" },
  { tag: tags.strikethrough, class: "cm-hl-strike" },
  { tag: tags.link, class: "cm-hl-link" },
  { tag: tags.url, class: "cm-hl-url" },
  { tag: tags.monospace, class: "cm-hl-mono" },
  { tag: tags.quote, class: "cm-hl-quote" },
  { tag: [tags.processingInstruction, tags.contentSeparator], class: "cm-hl-mark" },
  { tag: tags.list, class: "cm-hl-list" },
  { tag: tags.meta, class: "cm-hl-meta" },
  { tag: crHighlight, class: "cm-hl-highlight" },
  { tag: crTag, class: "cm-hl-tag" },
  { tag: crMath, class: "cm-hl-math" },
  { tag: crBlockId, class: "cm-hl-blockid" },
  { tag: crFrontmatter, class: "cm-hl-frontmatter" },
  { tag: crFootnote, class: "cm-hl-footnote" },
  { tag: tags.comment, class: "cm-hl-comment" },
  { tag: tags.keyword, class: "cm-hl-keyword" },
  { tag: [tags.string, tags.regexp], class: "cm-hl-string" },
  { tag: [tags.number, tags.bool, tags.null, tags.atom], class: "cm-hl-number" },
  { tag: [tags.function(tags.variableName), tags.function(tags.propertyName), tags.labelName], class: "cm-hl-function" },
  { tag: [tags.typeName, tags.className, tags.namespace], class: "cm-hl-type" },
  { tag: [tags.propertyName, tags.attributeName], class: "cm-hl-prop" },
  { tag: [tags.tagName, tags.angleBracket], class: "cm-hl-tagname" },
  { tag: [tags.operator, tags.punctuation, tags.separator, tags.bracket], class: "cm-hl-punct" },
  { tag: tags.invalid, class: "cm-hl-invalid" },
]);

/**
 * Drawn stretches closer than this are highlighted as one. Each stretch is
 * highlighted by a walk from the top of the tree past every block before it,
 * and live preview's tables, formulas and code heads cut the screen into many
 * stretches: walking through the few lines they hide costs less than walking
 * from the top again.
 */
const JOINED_GAP_CHARS = 4_000;

/** The drawn stretches of the editor, with short gaps between them joined. */
function highlightSpans(view: EditorView): { from: number; to: number }[] {
  const spans: { from: number; to: number }[] = [];
  for (const { from, to } of view.visibleRanges) {
    const last = spans[spans.length - 1];
    if (last && from - last.to < JOINED_GAP_CHARS) last.to = to;
    else spans.push({ from, to });
  }
  return spans;
}

/**
 * The highlight marks of `tree` over `spans` (in order), in order, with one
 * mark per class string from `marks`. Highlighting a stretch from the top of
 * the tree walks past every top-level block before it, one by one; each block
 * in the stretch is highlighted from its own subtree instead (the top node
 * styles nothing, so no mark crosses from one block into the next).
 */
function highlightRanges(tree: Tree, spans: readonly Span[], marks: Map<string, Decoration>): Range<Decoration>[] {
  const ranges: Range<Decoration>[] = [];
  let offset = 0;
  const put = (start: number, end: number, style: string) => {
    let mark = marks.get(style);
    if (!mark) marks.set(style, (mark = Decoration.mark({ class: style })));
    ranges.push(mark.range(start + offset, end + offset));
  };
  for (const { from, to } of spans) {
    for (let block = tree.topNode.childAfter(from); block !== null && block.from < to; block = block.nextSibling) {
      offset = block.from;
      highlightTree(block.toTree(), editorHighlighter, put, Math.max(from, block.from) - offset, Math.min(to, block.to) - offset);
    }
  }
  return ranges;
}

/** The parts of `span` that no stretch of `covered` (in order) covers. */
function uncovered(span: Span, covered: readonly Span[]): Span[] {
  const parts: Span[] = [];
  let at = span.from;
  for (const other of covered) {
    if (other.to <= at || other.from >= span.to) continue;
    if (other.from > at) parts.push({ from: at, to: other.from });
    at = Math.max(at, other.to);
  }
  if (at < span.to) parts.push({ from: at, to: span.to });
  return parts;
}

/**
 * The marks of `tree` over the stretches `after`, given `marks`, the marks of
 * the same tree over the stretches `before` (the screen moved, the text did
 * not), or the marks of the tree before an edit mapped through it, with the
 * stretches of whole blocks whose parse the edit changed in `changed`. Marks
 * never cross the edge of a top-level block, so the blocks newly in view, those
 * changed and those at the edges of either stretches are highlighted again and
 * the rest is kept.
 */
export function movedHighlight(
  state: EditorState,
  tree: Tree,
  marks: DecorationSet,
  before: readonly Span[],
  after: readonly Span[],
  cache: Map<string, Decoration> = new Map(),
  changed: readonly Span[] = [],
): DecorationSet {
  const parts: Span[] = [];
  for (const span of after) {
    const edited = changed
      .filter((part) => part.from <= span.to && part.to >= span.from)
      .map((part) => ({ from: Math.max(span.from, part.from), to: Math.min(span.to, part.to) }));
    // The marks at an edge of `after` that is no edge of `before` were cut short there or not at all.
    const edges = [];
    if (!before.some((old) => old.from === span.from)) edges.push({ from: span.from, to: span.from });
    if (!before.some((old) => old.to === span.to)) edges.push({ from: span.to, to: span.to });
    for (const part of [...uncovered(span, before), ...edited, ...edges]) {
      const blocks = blockSpan(state, tree, part.from, part.to);
      parts.push({ from: Math.max(span.from, blocks.from), to: Math.min(span.to, blocks.to) });
    }
  }
  const joined = joinedSpans(parts);
  const shown = (from: number, to: number) => after.some((span) => from >= span.from && to <= span.to);
  const redone = (from: number, to: number) => joined.some((part) => from < part.to && to > part.from);
  // Marks lie within `before`: only those out of `after` or in a part redone go, and the rest of the set is kept as it is.
  const dropped =
    before.length > 0 && after.length > 0
      ? [...joined, ...uncovered({ from: Math.min(before[0].from, after[0].from), to: Math.max(before[before.length - 1].to, after[after.length - 1].to) }, after)]
      : [{ from: 0, to: marks.size > 0 ? Number.MAX_SAFE_INTEGER : 0 }];
  if (dropped.length === 0) return marks;
  const filterFrom = Math.min(...dropped.map((span) => span.from));
  const filterTo = Math.max(...dropped.map((span) => span.to));
  return marks.update({ filter: (from, to) => shown(from, to) && !redone(from, to), filterFrom, filterTo, add: highlightRanges(tree, joined, cache) });
}

/**
 * The stretches of whole top-level blocks (after `changes`, in order) whose
 * parse an edit may have changed: those around each change, and those after it
 * that parse differently since.
 */
function editedBlocks(startState: EditorState, state: EditorState, oldTree: Tree, tree: Tree, changes: ChangeDesc): Span[] {
  const spans: Span[] = [];
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    const now = blockSpan(state, tree, fromB, toB);
    const old = blockSpan(startState, oldTree, fromA, toA);
    const span = blockSpan(state, tree, Math.min(now.from, changes.mapPos(old.from, -1)), Math.max(now.to, changes.mapPos(old.to, 1)));
    spans.push({ from: span.from, to: settledEnd(oldTree, tree, changes, state.doc.length, span.to) });
  });
  return joinedSpans(spans);
}

/**
 * Text another extension hides from sight (its ranges, in order, may overlap)
 * as drawn now. Highlighting it would only add elements nobody sees, so the
 * highlighter leaves it out.
 */
export const concealedText = Facet.define<(view: EditorView) => readonly { from: number; to: number }[]>();

/**
 * List lines (stretches of the document, in order) that another extension
 * draws around the screen: live preview's. A list line whose drawn text all
 * carries the list class gets `cm-hl-list-line`, whose stylesheet rule draws
 * the list colour, and its text with the list class only gets no element of
 * its own; a list line holds many such stretches between its links, tags and
 * formulas.
 */
export const listLinesDrawn = Facet.define<(view: EditorView) => readonly { from: number; to: number }[]>();

/**
 * Quote lines (stretches of the document, in order) that another extension
 * draws around the screen in the colour of `cm-hl-quote` by their own class:
 * live preview's. Text in them with the quote class only needs no element.
 */
export const quoteLinesDrawn = Facet.define<(view: EditorView) => readonly { from: number; to: number }[]>();

/**
 * Marks (stretches of the document, in order, within one line each) that
 * another extension draws around the screen with a class that gives its
 * text the look of one highlight class: live preview's emphasis, strong
 * and tag marks. A highlight mark inside one with that class only, or with
 * that class and the list's or quote's in a line that draws that colour
 * itself, adds nothing its text does not already look like and gets no
 * element (a resolved link's mark draws its own colour: only a mark with
 * the link class alone adds nothing inside it).
 */
export const impliedHighlight = Facet.define<(view: EditorView) => readonly ImpliedHighlight[]>();

/**
 * A stretch whose drawn text already looks as the highlight class `implies`
 * makes it. `alone`: only a highlight mark with that class alone adds
 * nothing there (the stretch draws a colour other than its line's).
 */
export interface ImpliedHighlight {
  readonly from: number;
  readonly to: number;
  readonly implies: string;
  readonly alone?: boolean;
}

const QUOTE_CLASS = "cm-hl-quote";

const LIST_CLASS = "cm-hl-list";
const listLine = Decoration.line({ class: "cm-hl-list-line" });

/** What a highlight mark's class is made of, when it is one class only (once or more): the list's, the quote's or another. */
const soleClasses = new WeakMap<Decoration, string | null>();

function soleClass(decoration: Decoration): string | null {
  let sole = soleClasses.get(decoration);
  if (sole === undefined) {
    const parts = (decoration.spec.class as string).split(" ");
    sole = parts.every((part) => part === parts[0]) ? parts[0] : null;
    soleClasses.set(decoration, sole);
  }
  return sole;
}

/** The classes a highlight mark's class is made of, once each. */
const classParts = new WeakMap<Decoration, readonly string[]>();

function partsOf(decoration: Decoration): readonly string[] {
  let parts = classParts.get(decoration);
  if (!parts) {
    parts = [...new Set((decoration.spec.class as string).split(" "))];
    classParts.set(decoration, parts);
  }
  return parts;
}

/** Stretches in order, read forward: those that reach past a position, from the first that might. */
class SpanCursor<S extends Span = Span> {
  private index = 0;
  constructor(readonly spans: readonly S[]) {}
  /** The stretches that overlap [from, to), given that `from` never goes back. */
  overlapping(from: number, to: number, into: S[]): void {
    while (this.index < this.spans.length && this.spans[this.index].to <= from) this.index++;
    for (let next = this.index; next < this.spans.length && this.spans[next].from < to; next++) if (this.spans[next].to > from) into.push(this.spans[next]);
  }
}

/** Whether [from, to) lies within one of `lines` (in order). */
function withinLine(lines: readonly Span[], from: number, to: number): boolean {
  let low = 0;
  let high = lines.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    const line = lines[middle];
    if (line.to < from) low = middle + 1;
    else if (line.from > from) high = middle - 1;
    else return to <= line.to;
  }
  return false;
}

/**
 * Of `lines`, those whose text outside `concealed` (both in order) lies in
 * marks of `set` that carry the list class, all of it: text in them with no
 * class of its own (a fenced block's, an HTML block's) keeps its line's
 * colour, so such a line keeps its list text's spans.
 */
function wholeListLines(set: DecorationSet, lines: readonly Span[], concealed: readonly Span[]): Span[] {
  const whole: Span[] = [];
  const hidden = new SpanCursor(concealed);
  const cursor = set.iter(lines.length > 0 ? lines[0].from : 0);
  const listed: Span[] = [];
  const gaps: Span[] = [];
  for (const line of lines) {
    if (line.to <= line.from) continue;
    // Marks are in order and never overlap; one that runs into the next line stays for it.
    while (cursor.value !== null && cursor.to <= line.from) cursor.next();
    listed.length = 0;
    for (; cursor.value !== null && cursor.from < line.to; cursor.next()) {
      if ((cursor.value.spec.class as string).split(" ").includes(LIST_CLASS)) listed.push({ from: cursor.from, to: cursor.to });
      if (cursor.to > line.to) break;
    }
    gaps.length = 0;
    hidden.overlapping(line.from, line.to, gaps);
    if (uncovered(line, listed).every((gap) => uncovered(gap, gaps).length === 0)) whole.push(line);
  }
  return whole;
}

/**
 * The marks of `set` drawn: the parts inside `concealed` cut out, and those
 * inside `quoteLines` and `listLines` of marks with only the quote or only the
 * list class; each of `listLines` gets the list line class. All stretches in
 * order.
 */
function drawnMarks(
  set: DecorationSet,
  concealed: readonly Span[],
  quoteLines: readonly Span[],
  listLines: readonly Span[],
  implied: readonly ImpliedHighlight[] = [],
): DecorationSet {
  if (concealed.length === 0 && quoteLines.length === 0 && listLines.length === 0 && implied.length === 0) return set;
  const builder = new RangeSetBuilder<Decoration>();
  const hidden = new SpanCursor(concealed);
  const quotes = new SpanCursor(quoteLines);
  const lists = new SpanCursor(listLines);
  const looks = new SpanCursor(implied);
  const around: ImpliedHighlight[] = [];
  // The part of [from, to) inside `span` needs no element when the mark's other classes are none, or the line's own colour.
  const adds = (parts: readonly string[], span: ImpliedHighlight, from: number, to: number): boolean => {
    if (!parts.includes(span.implies)) return true;
    const rest = parts.filter((part) => part !== span.implies);
    if (rest.length === 0) return false;
    if (rest.length > 1 || span.alone) return true;
    const start = Math.max(from, span.from);
    const end = Math.min(to, span.to);
    if (rest[0] === LIST_CLASS) return !withinLine(listLines, start, end);
    if (rest[0] === QUOTE_CLASS) return !withinLine(quoteLines, start, end);
    return true;
  };
  let nextHidden = 0;
  let nextLine = 0;
  const add = (from: number, to: number, value: Decoration) => {
    for (; nextLine < listLines.length && listLines[nextLine].from <= from; nextLine++) builder.add(listLines[nextLine].from, listLines[nextLine].from, listLine);
    builder.add(from, to, value);
  };
  const cuts: Span[] = [];
  for (const cursor = set.iter(); cursor.value !== null; cursor.next()) {
    let from = cursor.from;
    const to = cursor.to;
    const sole = soleClass(cursor.value);
    const own = sole === QUOTE_CLASS ? quotes : sole === LIST_CLASS ? lists : null;
    while (nextHidden < concealed.length && concealed[nextHidden].to <= from) nextHidden++;
    around.length = 0;
    looks.overlapping(from, to, around);
    // Most marks meet nothing to cut.
    if (own === null && around.length === 0 && (nextHidden === concealed.length || concealed[nextHidden].from >= to)) {
      add(from, to, cursor.value);
      continue;
    }
    cuts.length = 0;
    hidden.overlapping(from, to, cuts);
    own?.overlapping(from, to, cuts);
    if (around.length > 0) {
      const parts = partsOf(cursor.value);
      for (const span of around) if (!adds(parts, span, from, to)) cuts.push(span);
    }
    if (cuts.length > 1) cuts.sort((one, other) => one.from - other.from);
    for (const span of cuts) {
      if (span.from > from) add(from, span.from, cursor.value);
      from = Math.max(from, span.to);
      if (from >= to) break;
    }
    if (from < to) add(from, to, cursor.value);
  }
  for (; nextLine < listLines.length; nextLine++) builder.add(listLines[nextLine].from, listLines[nextLine].from, listLine);
  return builder.finish();
}

class EditorHighlighter {
  decorations: DecorationSet;
  /** The decorations drawn (see `visible`), and what they were made from. */
  private shown: { from: DecorationSet; spans: readonly (readonly { from: number; to: number }[])[]; set: DecorationSet } | null = null;
  private readonly view: EditorView;
  private tree: Tree;
  private decoratedTo: number;
  /** The stretches highlighted from `tree`, or null while the decorations are only mapped from an earlier tree. */
  private spans: readonly { from: number; to: number }[] | null;
  private readonly marks = new Map<string, Decoration>();

  constructor(view: EditorView) {
    this.view = view;
    this.tree = syntaxTree(view.state);
    this.spans = highlightSpans(view);
    this.decorations = this.build(this.tree, this.spans);
    this.decoratedTo = view.viewport.to;
  }

  update(update: ViewUpdate): void {
    const tree = syntaxTree(update.state);
    const { viewport } = update.view;
    const decoratedTo = update.changes.mapPos(this.decoratedTo, 1);
    // While the parser has not reached the end of the screen, what was highlighted stays, mapped.
    if (tree.length < viewport.to && tree.type === this.tree.type && decoratedTo >= viewport.to) {
      this.decorations = this.decorations.map(update.changes);
      this.decoratedTo = decoratedTo;
      this.spans = null;
    } else if (tree !== this.tree || update.viewportChanged) {
      const spans = highlightSpans(update.view);
      this.decorations = this.moved(update, tree, spans) ?? this.edited(update, tree, spans) ?? this.build(tree, spans);
      this.tree = tree;
      this.spans = spans;
      this.decoratedTo = viewport.to;
    }
  }

  /** After the screen moved over the same text and tree, the marks kept where they were drawn already; null otherwise. */
  private moved(update: ViewUpdate, tree: Tree, spans: readonly Span[]): DecorationSet | null {
    const before = this.spans;
    if (update.docChanged || tree !== this.tree || before === null || before.length === 0 || spans.length === 0) return null;
    if (tree.length < Math.max(before[before.length - 1].to, spans[spans.length - 1].to)) return null;
    return movedHighlight(update.state, tree, this.decorations, before, spans, this.marks);
  }

  /**
   * After an edit, the marks mapped through it and those of the blocks whose
   * parse it changed made again; null when the marks were not highlighted from
   * the tree before it over what was drawn.
   */
  private edited(update: ViewUpdate, tree: Tree, spans: readonly Span[]): DecorationSet | null {
    const before = this.spans;
    if (!update.docChanged || syntaxTree(update.startState) !== this.tree || before === null || before.length === 0 || spans.length === 0) return null;
    if (this.tree.length < before[before.length - 1].to || tree.length < spans[spans.length - 1].to) return null;
    const { changes } = update;
    const kept = before.map((span) => ({ from: changes.mapPos(span.from, 1), to: changes.mapPos(span.to, -1) })).filter((span) => span.to > span.from);
    const changed = editedBlocks(update.startState, update.state, this.tree, tree, changes);
    return movedHighlight(update.state, tree, this.decorations.map(changes), kept, spans, this.marks, changed);
  }

  /** The decorations drawn: those of the highlighter, less what is concealed and the list and quote text that their lines draw. */
  visible(): DecorationSet {
    const sources = this.view.state.facet(concealedText);
    const listSources = this.view.state.facet(listLinesDrawn);
    const quoteSources = this.view.state.facet(quoteLinesDrawn);
    const impliedSources = this.view.state.facet(impliedHighlight);
    if (sources.length === 0 && listSources.length === 0 && quoteSources.length === 0 && impliedSources.length === 0) return this.decorations;
    const spans = [...sources, ...listSources, ...quoteSources, ...impliedSources].map((source) => source(this.view));
    const known = this.shown;
    const same = known !== null && known.from === this.decorations && known.spans.length === spans.length;
    if (same && known.spans.every((ranges, index) => ranges === spans[index])) return known.set;
    const joined = (parts: (readonly Span[])[]) => (parts.length === 1 ? parts[0] : parts.flat().sort((a, b) => a.from - b.from));
    const concealed = joined(spans.slice(0, sources.length));
    const listLines = joined(spans.slice(sources.length, sources.length + listSources.length));
    const quoteLines = joined(spans.slice(sources.length + listSources.length, sources.length + listSources.length + quoteSources.length));
    const implied = joined(spans.slice(sources.length + listSources.length + quoteSources.length)) as readonly ImpliedHighlight[];
    const whole = listLines.length === 0 ? listLines : wholeListLines(this.decorations, listLines, concealed);
    const set = drawnMarks(this.decorations, concealed, quoteLines, whole, implied);
    this.shown = { from: this.decorations, spans, set };
    return set;
  }

  private build(tree: Tree, spans: readonly { from: number; to: number }[]): DecorationSet {
    if (tree.length === 0) return Decoration.none;
    return Decoration.set(highlightRanges(tree, spans, this.marks));
  }
}

const highlighterPlugin = ViewPlugin.fromClass(EditorHighlighter, { decorations: (plugin) => plugin.visible() });

/** The editor extension that applies `editorHighlighter` to the text drawn. */
export const editorHighlighting = Prec.high(highlighterPlugin);

/** The highlight marks an editor keeps, and those a walk of its whole tree over the drawn stretches gives (to compare). */
export function highlightMarks(view: EditorView): { kept: DecorationSet; fresh: DecorationSet } {
  const plugin = view.plugin(highlighterPlugin);
  if (!plugin) return { kept: Decoration.none, fresh: Decoration.none };
  const tree = syntaxTree(view.state);
  const ranges: Range<Decoration>[] = [];
  const put = (from: number, to: number, style: string) => ranges.push(Decoration.mark({ class: style }).range(from, to));
  if (tree.length > 0) for (const { from, to } of highlightSpans(view)) highlightTree(tree, editorHighlighter, put, from, to);
  return { kept: plugin.decorations, fresh: Decoration.set(ranges) };
}
