import { type EditorState, Prec, type Extension } from "@codemirror/state";
import { type Decoration, type DecorationSet, EditorView, keymap } from "@codemirror/view";
import type { LinkSubpath } from "@corvane/markdown";
import { environmentOf, type EditorLink } from "../environment";
import { concealedText, impliedHighlight, listLinesDrawn, quoteLinesDrawn, type ImpliedHighlight } from "../highlightClasses";
import { calloutFolds, flipToggleAtCursor, previewRefreshes, toggleFolds } from "./foldState";
import { liveInlineDecorations } from "./inlineDecorations";
import type { Span } from "./spans";
import { liveDecorationField } from "./liveDecorationField";
import { HIDDEN_TEXT_CLASS } from "./decorations";
import { lineHeightTracker } from "./heightEstimate";
import { deferredBlockDecorator, screenSpan } from "./deferredBlocks";
import { widgetPrefetch } from "./widgetPrefetch";

const MIDDLE_BUTTON = 1;

function linkOf(element: HTMLElement): EditorLink | null {
  const target = element.dataset.target;
  if (target === undefined) return null;
  let subpath: LinkSubpath | undefined;
  if (element.dataset.heading !== undefined) subpath = { heading: element.dataset.heading };
  else if (element.dataset.block !== undefined) subpath = { block: element.dataset.block };
  return subpath ? { target, subpath } : { target };
}

/** Presses on live links open them; pointing at a resolved internal link asks for its preview. */
export const liveLinkHandlers = EditorView.domEventHandlers({
  mousedown(event, view) {
    const link = (event.target as Element | null)?.closest?.(".cm-cr-link") as HTMLElement | null;
    if (!link || (event.button !== 0 && event.button !== MIDDLE_BUTTON)) return false;
    const withModifier = event.ctrlKey || event.metaKey;
    if (event.button === 0 && !withModifier && link.classList.contains("cm-cr-embed-src")) return false;
    event.preventDefault();
    const environment = environmentOf(view.state);
    if (link.dataset.ext === "1") {
      environment.openExternal(link.dataset.href ?? "");
      return true;
    }
    const target = linkOf(link);
    if (!target) return true;
    const newTab = withModifier || event.button === MIDDLE_BUTTON;
    environment.openLink(target, withModifier && event.altKey ? { newTab: true, split: "right" } : { newTab });
    return true;
  },
  mouseover(event, view) {
    const link = (event.target as Element | null)?.closest?.(".cm-cr-link") as HTMLElement | null;
    if (!link || link.dataset.ext === "1" || link.dataset.unresolved === "1") return false;
    const target = linkOf(link);
    if (target) environmentOf(view.state).showHover(link, target);
    return false;
  },
  mouseout(event, view) {
    const link = (event.target as Element | null)?.closest?.(".cm-cr-link");
    if (link) environmentOf(view.state).hideHover();
    return false;
  },
});

/** The stretches a set hides with the hidden-text mark between `from` and `to`, in order. */
function hiddenTextIn(set: DecorationSet, from: number, to: number): Span[] {
  const spans: Span[] = [];
  set.between(from, to, (rangeFrom, rangeTo, decoration) => {
    if (decoration.spec.class === HIDDEN_TEXT_CLASS) spans.push({ from: rangeFrom, to: rangeTo });
  });
  return spans;
}

/** A reading of live preview's marks around the drawn lines, with what it was read from. */
interface LiveReading<T> {
  inline: DecorationSet;
  blocks: DecorationSet;
  from: number;
  to: number;
  spans: readonly T[];
}

/**
 * What `read` makes of live preview's inline and block marks around the drawn
 * lines, kept per editor in `kept`: the same array while the marks and the
 * drawn lines do not change, so that the highlighter can tell at once that
 * nothing did.
 */
function readLiveMarks<T>(
  kept: WeakMap<EditorView, LiveReading<T>>,
  view: EditorView,
  read: (inline: DecorationSet, blocks: DecorationSet, from: number, to: number) => readonly T[],
): readonly T[] {
  const inline = view.plugin(liveInlineDecorations)?.value.decorations;
  const blocks = view.state.field(liveDecorationField, false)?.decorations;
  if (!inline || !blocks) return [];
  const { from, to } = view.viewport;
  const known = kept.get(view);
  if (known && known.inline === inline && known.blocks === blocks && known.from === from && known.to === to) return known.spans;
  const spans = read(inline, blocks, from, to);
  kept.set(view, { inline, blocks, from, to, spans });
  return spans;
}

/** The last answer of `hiddenLiveText` per editor. */
const hiddenLive = new WeakMap<EditorView, LiveReading<Span>>();

/**
 * The text live preview hides with the hidden-text mark around the drawn
 * lines (the same array while that does not change), so that the highlighter
 * draws no elements inside it.
 */
function hiddenLiveText(view: EditorView): readonly Span[] {
  return readLiveMarks(hiddenLive, view, (inline, blocks, from, to) =>
    [...hiddenTextIn(inline, from, to), ...hiddenTextIn(blocks, from, to)].sort((a, b) => a.from - b.from),
  );
}

/** The highlight class each live mark's class gives the look of, to its text. */
const IMPLIED_BY_MARK = new Map([
  ["cm-cr-em", "cm-hl-em"],
  ["cm-cr-strong", "cm-hl-strong"],
  ["cm-cr-tag", "cm-hl-tag"],
  ["cm-cr-link cm-cr-wikilink", "cm-hl-link"],
  ["cm-cr-link cm-cr-link-md", "cm-hl-link"],
]);

/** Live marks that draw a colour of their own over their line's whatever their text's highlight classes: a link's. */
const OWN_COLOUR_MARKS = new Set(["cm-cr-link cm-cr-wikilink", "cm-cr-link cm-cr-link-md"]);

/** Live marks that give their text no colour, so the colour of what they mark comes from its line. */
const COLOURLESS_MARKS = new Set(["cm-cr-em", "cm-cr-strong", "cm-cr-highlight", HIDDEN_TEXT_CLASS]);

/** The last answer of `impliedLiveHighlight` per editor. */
const impliedLive = new WeakMap<EditorView, LiveReading<ImpliedHighlight>>();

/**
 * The live marks around the drawn lines that give their text the look of a
 * highlight class (the same array while they do not change). An emphasis or
 * strong mark counts only where no other live mark that may colour its text
 * overlaps it: the highlighter's mark of list or quote text inside one would
 * otherwise have drawn the line's colour over that mark's.
 */
function impliedLiveHighlight(view: EditorView): readonly ImpliedHighlight[] {
  return readLiveMarks(impliedLive, view, (inline, blocks, from, to) => {
    const candidates: ImpliedHighlight[] = [];
    const colouring: Span[] = [];
    const read = (rangeFrom: number, rangeTo: number, decoration: Decoration) => {
      // Replacements draw no text of the note to colour.
      if (rangeTo <= rangeFrom || decoration.point) return;
      const className = decoration.spec.class as string | undefined;
      const implies = className === undefined ? undefined : IMPLIED_BY_MARK.get(className);
      // A link whose target is missing draws another colour than the link class.
      if (implies !== undefined && decoration.spec.attributes?.["data-unresolved"] === undefined) {
        candidates.push(OWN_COLOUR_MARKS.has(className!) ? { from: rangeFrom, to: rangeTo, implies, alone: true } : { from: rangeFrom, to: rangeTo, implies });
      }
      if (className === undefined || !COLOURLESS_MARKS.has(className)) colouring.push({ from: rangeFrom, to: rangeTo });
    };
    inline.between(from, to, read);
    blocks.between(from, to, read);
    // A tag's or a link's mark holds no other live mark and draws its own colour.
    candidates.sort((a, b) => a.from - b.from);
    return candidates.filter((span) => span.implies === "cm-hl-tag" || span.alone || !colouring.some((other) => other.from < span.to && other.to > span.from));
  });
}

/** Whether a line decoration marks a list line, a quote line, both or neither; most lines share a few decorations. */
const lineKinds = new WeakMap<Decoration, { isList: boolean; isQuote: boolean }>();

function lineKind(decoration: Decoration): { isList: boolean; isQuote: boolean } {
  let kind = lineKinds.get(decoration);
  if (!kind) {
    const classes = ((decoration.spec.attributes?.class as string | undefined) ?? "").split(" ");
    kind = { isList: classes.includes("cm-cr-li"), isQuote: classes.includes("cm-cr-quote") };
    lineKinds.set(decoration, kind);
  }
  return kind;
}

/** The last answer of `drawnListAndQuoteLines` per editor, with what it was read from. */
const drawnLines = new WeakMap<EditorView, { lines: DecorationSet; from: number; to: number; list: readonly Span[]; quote: readonly Span[] }>();

/**
 * The list and quote lines around the drawn ones (the same arrays while they
 * do not change): live preview's list and quote lines carry the highlighter's
 * list and quote colours themselves, so the highlighter draws no element for
 * text that has only that class.
 */
function drawnListAndQuoteLines(view: EditorView): { list: readonly Span[]; quote: readonly Span[] } {
  const lines = view.state.field(liveDecorationField, false)?.lines;
  if (!lines) return { list: [], quote: [] };
  const { from, to } = view.viewport;
  const known = drawnLines.get(view);
  if (known && known.lines === lines && known.from === from && known.to === to) return known;
  const list: Span[] = [];
  const quote: Span[] = [];
  lines.between(from, to, (lineFrom, _to, decoration) => {
    const { isList, isQuote } = lineKind(decoration);
    if (!isList && !isQuote) return;
    const line = { from: lineFrom, to: view.state.doc.lineAt(lineFrom).to };
    if (isList) list.push(line);
    if (isQuote) quote.push(line);
  });
  const answer = { lines, from, to, list, quote };
  drawnLines.set(view, answer);
  return answer;
}

/** The live preview bundle that live mode switches on. */
export const livePreview: Extension = [
  calloutFolds,
  toggleFolds,
  previewRefreshes,
  Prec.high(keymap.of([{ key: "Alt-Enter", run: flipToggleAtCursor }])),
  liveDecorationField,
  screenSpan,
  deferredBlockDecorator((view) => view.state.field(liveDecorationField).deferred ?? []),
  liveInlineDecorations,
  concealedText.of(hiddenLiveText),
  listLinesDrawn.of((view) => drawnListAndQuoteLines(view).list),
  quoteLinesDrawn.of((view) => drawnListAndQuoteLines(view).quote),
  impliedHighlight.of(impliedLiveHighlight),
  widgetPrefetch,
  lineHeightTracker,
  liveLinkHandlers,
  EditorView.editorAttributes.of({ class: "cm-cr-live" }),
  EditorView.baseTheme({ [`.${HIDDEN_TEXT_CLASS}`]: { display: "none" } }),
];

/** Whether a state shows live preview. */
export function isLive(state: EditorState): boolean {
  return state.field(liveDecorationField, false) !== undefined;
}
