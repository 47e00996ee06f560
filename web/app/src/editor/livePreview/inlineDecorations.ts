import type { ChangeDesc, EditorState, Range } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import { buildInlineDecorations, inlineRanges, LIVE_PREVIEW_MAX_CHARS, type LiveDecorations } from "./decorations";
import { liveDecorationField } from "./liveDecorationField";
import { joinedSpans, spanOutside, type Span } from "./spans";
import { blockSpan } from "../treeChanges";

/** The inline live decorations of the blocks on screen and the span of whole blocks they cover. */
export interface InlineDecorations {
  readonly decorations: DecorationSet;
  readonly atomic: DecorationSet;
  /** The whole blocks around the viewport these decorations were made for; null when there are none. */
  readonly covered: Span | null;
}

const NONE: InlineDecorations = { decorations: Decoration.none, atomic: Decoration.none, covered: null };

/** The whole blocks around the viewport. */
function blocksAround(state: EditorState, viewport: Span): Span {
  return blockSpan(state, syntaxTree(state), viewport.from, Math.min(viewport.to, state.doc.length));
}

function fresh(state: EditorState, blocks: LiveDecorations, covered: Span): InlineDecorations {
  const built = buildInlineDecorations(state, blocks, covered.from, covered.to);
  return { decorations: built.decorations, atomic: built.atomic, covered };
}

/** The inline decorations of the blocks around `viewport`, made from nothing. */
export function buildInlineForViewport(state: EditorState, viewport: Span): InlineDecorations {
  if (state.doc.length > LIVE_PREVIEW_MAX_CHARS) return NONE;
  return fresh(state, state.field(liveDecorationField), blocksAround(state, viewport));
}

/**
 * The inline decorations after an update from `startState` to `state`
 * (`changes` between them, `transactions` of them): the earlier ones mapped,
 * with the blocks the block decorations were rebuilt for, and the blocks newly
 * around the viewport, decorated afresh; what left the viewport is dropped.
 * Anything the block decorations rebuilt as a whole is made from nothing.
 */
export function updateInlineDecorations(
  previous: InlineDecorations,
  startState: EditorState,
  state: EditorState,
  changes: ChangeDesc,
  transactions: number,
  viewport: Span,
): InlineDecorations {
  if (state.doc.length > LIVE_PREVIEW_MAX_CHARS) return NONE;
  const blocks = state.field(liveDecorationField);
  const before = startState.field(liveDecorationField, false);
  const rebuilt = blocks === before ? undefined : blocks.rebuilt;
  const target = blocksAround(state, viewport);
  if (previous.covered === null || rebuilt === null || (rebuilt !== undefined && transactions !== 1) || (rebuilt === undefined && !changes.empty)) {
    return fresh(state, blocks, target);
  }
  const covered = { from: changes.mapPos(previous.covered.from, 1), to: changes.mapPos(previous.covered.to, -1) };
  const tree = syntaxTree(state);
  const stale = spanOutside(target, covered);
  if (rebuilt !== undefined && rebuilt.to >= target.from && rebuilt.from <= target.to) {
    stale.push({ from: Math.max(rebuilt.from, target.from), to: Math.min(rebuilt.to, target.to) });
  }
  const parts = joinedSpans(stale.map((span) => blockSpan(state, tree, span.from, span.to)));
  if (parts.length === 0 && covered.from === target.from && covered.to === target.to) {
    return changes.empty ? previous : { decorations: previous.decorations.map(changes), atomic: previous.atomic.map(changes), covered };
  }
  // A decoration belongs to the block it starts in: those of the parts are made again, those off screen dropped.
  const keep = (from: number) => from >= target.from && from <= target.to && !parts.some((part) => from >= part.from && from <= part.to);
  const added: ReturnType<typeof inlineRanges> = { decorations: [], atomic: [] };
  for (const part of parts) {
    const made = inlineRanges(state, blocks, part.from, part.to, tree);
    const inPart = (range: { from: number }) => range.from >= part.from && range.from <= part.to;
    added.decorations.push(...made.decorations.filter(inPart));
    added.atomic.push(...made.atomic.filter(inPart));
  }
  // Only decorations that start in a part or off screen go; the rest of each set is kept as it is.
  const around = { from: Math.min(changes.mapPos(previous.covered.from, -1), target.from), to: Math.max(changes.mapPos(previous.covered.to, 1), target.to) };
  const dropped = [...parts, ...spanOutside(around, target)];
  const filterFrom = Math.min(...dropped.map((span) => span.from));
  const filterTo = Math.max(...dropped.map((span) => span.to));
  const replace = (set: DecorationSet, add: Range<Decoration>[]) =>
    dropped.length === 0
      ? set.map(changes).update({ add, sort: true })
      : set.map(changes).update({ filter: (from) => keep(from), filterFrom, filterTo, add, sort: true });
  return { decorations: replace(previous.decorations, added.decorations), atomic: replace(previous.atomic, added.atomic), covered: target };
}

/**
 * The inline live decorations of the lines on screen. They depend on the
 * text, the selection, the tree and the block decorations; an update
 * decorates afresh only the blocks those changed and the blocks that came
 * into view.
 */
export const liveInlineDecorations = ViewPlugin.fromClass(
  class {
    value: InlineDecorations;
    constructor(view: EditorView) {
      this.value = buildInlineForViewport(view.state, view.viewport);
    }
    update(update: ViewUpdate) {
      const { startState, state } = update;
      const blocksChanged = startState.field(liveDecorationField, false) !== state.field(liveDecorationField, false);
      if (!update.docChanged && !update.viewportChanged && !blocksChanged) return;
      this.value = updateInlineDecorations(this.value, startState, state, update.changes, update.transactions.length, update.view.viewport);
    }
  },
  {
    decorations: (plugin) => plugin.value.decorations,
    provide: (plugin) => EditorView.atomicRanges.of((view) => view.plugin(plugin)?.value.atomic ?? Decoration.none),
  },
);
