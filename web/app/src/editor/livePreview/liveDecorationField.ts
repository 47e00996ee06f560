import { ChangeSet, type EditorState, StateField, type Transaction } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import { buildLiveDecorations, LIVE_PREVIEW_MAX_CHARS, rebuildLiveSpan, type LiveDecorations } from "./decorations";
import { frontmatterEnd, frontmatterMode } from "../frontmatterSpan";
import { flipCallout, flipToggle, refreshPreview } from "./foldState";
import { decorateDeferred, DEFERRED_STEP_CHARS, nearScreen, screenSpan } from "./deferredBlocks";
import { joinedSpans, spanOutside, type Span } from "./spans";
import { blockSpan, settledEnd } from "../treeChanges";

function needsRebuild(tr: Transaction): boolean {
  if (tr.docChanged || tr.selection || tr.reconfigured) return true;
  if (syntaxTree(tr.startState) !== syntaxTree(tr.state)) return true;
  return needsFullRebuild(tr);
}

/** Changes whose effects reach beyond the blocks they touch. */
function needsFullRebuild(tr: Transaction): boolean {
  if (tr.reconfigured || tr.startState.facet(frontmatterMode) !== tr.state.facet(frontmatterMode)) return true;
  return tr.effects.some((effect) => effect.is(flipCallout) || effect.is(flipToggle) || effect.is(refreshPreview));
}

function selectionLines(state: EditorState): { from: number; to: number }[] {
  return state.selection.ranges.map((range) => ({ from: state.doc.lineAt(range.from).from, to: state.doc.lineAt(range.to).to }));
}

/**
 * The span of blocks a transaction may have changed the decorations of, or
 * null when the whole note must be decorated again.
 */
function changedSpan(previous: LiveDecorations, tr: Transaction, deferred: Span[]): { from: number; to: number } | null {
  const { startState, state, changes } = tr;
  if (needsFullRebuild(tr) || previous.containers || startState.doc.length > LIVE_PREVIEW_MAX_CHARS) return null;
  const oldTree = syntaxTree(startState);
  const newTree = syntaxTree(state);
  const spans: { from: number; to: number }[] = [];
  if (oldTree !== newTree) {
    // The parser moved on: decorate what it added (a reparse of the same extent is decorated anew).
    const parsedTo = changes.mapPos(oldTree.length, -1);
    if (!tr.docChanged && newTree.length <= oldTree.length) return null;
    if (newTree.length > parsedTo) {
      const parsed = blockSpan(state, newTree, Math.max(0, parsedTo - 1), newTree.length);
      // What the parser passed far from the screen (running on toward it after an edit, or in the
      // background through the rest of the note) waits for an idle moment: decorating a long
      // stretch at once would hold up the frame that brought it.
      const screen = startState.field(screenSpan, false);
      const near = screen ? nearScreen(screen, parsed) : parsed;
      if (near !== parsed) deferred.push(...spanOutside(parsed, near));
      if (near !== null) spans.push(near === parsed ? parsed : blockSpan(state, newTree, near.from, near.to));
    }
  }
  const oldFrontmatter = frontmatterEnd(startState);
  const newFrontmatter = frontmatterEnd(state);
  let touchesHead = false;
  let addsContainer = false;
  changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
    if (fromA <= (oldFrontmatter ?? 0) + 1 || fromB <= (newFrontmatter ?? 0) + 1) touchesHead = true;
    if (inserted.toString().includes(":") || startState.sliceDoc(Math.max(0, fromA - 2), toA + 2).includes(":")) addsContainer = true;
    spans.push(blockSpan(state, newTree, fromB, toB));
    const old = blockSpan(startState, oldTree, fromA, toA);
    spans.push({ from: changes.mapPos(old.from, -1), to: changes.mapPos(old.to, 1) });
  });
  if (touchesHead || addsContainer) return null;
  for (const line of selectionLines(startState)) spans.push({ from: changes.mapPos(line.from, -1), to: changes.mapPos(line.to, 1) });
  for (const line of selectionLines(state)) spans.push(line);
  const from = Math.min(...spans.map((span) => span.from));
  const to = Math.max(...spans.map((span) => span.to));
  const span = blockSpan(state, newTree, from, to);
  // The hidden frontmatter is decorated only by a full build: a span reaching it decorates everything again.
  if (newFrontmatter !== null && span.from <= newFrontmatter) return null;
  return tr.docChanged ? { from: span.from, to: settledEnd(oldTree, newTree, changes, state.doc.length, span.to) } : span;
}

/**
 * Decorates the deferred text near the screen and up to
 * `DEFERRED_STEP_CHARS` of the rest, keeping what remains for later steps.
 */
function decorateDeferredStep(value: LiveDecorations, state: EditorState, deferred: Span[]): LiveDecorations {
  if (deferred.length === 0) return value.deferred?.length ? { ...value, deferred: [] } : value;
  const screen = state.field(screenSpan, false);
  const now: Span[] = [];
  const later: Span[] = [];
  let budget = DEFERRED_STEP_CHARS;
  for (const span of deferred) {
    const near = screen ? nearScreen(screen, span) : span;
    if (near !== null) now.push(near);
    for (const part of spanOutside(span, near)) {
      const end = Math.min(part.to, part.from + budget);
      if (end > part.from) now.push({ from: part.from, to: end });
      budget -= end - part.from;
      if (end < part.to) later.push({ from: end, to: part.to });
    }
  }
  const tree = syntaxTree(state);
  const unchanged = ChangeSet.empty(state.doc.length);
  let next = value;
  let rebuilt: Span | null = null;
  for (const span of joinedSpans(now)) {
    const blocks = blockSpan(state, tree, span.from, span.to);
    next = rebuildLiveSpan(next, state, unchanged, blocks.from, blocks.to);
    rebuilt = rebuilt === null ? blocks : { from: Math.min(rebuilt.from, blocks.from), to: Math.max(rebuilt.to, blocks.to) };
  }
  return { ...next, rebuilt, deferred: later };
}

/** The live decorations of block structure for the whole note, recomputed on the listed triggers only. */
export const liveDecorationField = StateField.define<LiveDecorations>({
  // The tree parsed so far is decorated; each step of the background parser
  // changes the tree and so brings the rest. Completing the whole tree on every
  // change would cost a long note far more than a keystroke may take.
  create: (state) => buildLiveDecorations(state),
  update(value, tr) {
    const step = tr.effects.some((effect) => effect.is(decorateDeferred));
    if (!needsRebuild(tr) && !step) return value;
    if (tr.state.doc.length > LIVE_PREVIEW_MAX_CHARS) return buildLiveDecorations(tr.state);
    const deferred = (value.deferred ?? []).map((span) => ({ from: tr.changes.mapPos(span.from, -1), to: tr.changes.mapPos(span.to, 1) }));
    let next = value;
    if (needsRebuild(tr)) {
      const span = changedSpan(value, tr, deferred);
      if (span === null) return buildLiveDecorations(tr.state);
      next = rebuildLiveSpan(value, tr.state, tr.changes, span.from, span.to);
    }
    const waiting = joinedSpans(deferred.filter((span) => span.to > span.from));
    return step ? decorateDeferredStep(next, tr.state, waiting) : waiting.length > 0 || next.deferred ? { ...next, deferred: waiting } : next;
  },
  provide: (field) => [
    EditorView.decorations.from(field, (value) => value.decorations),
    // Read by the view rather than given with the state: the editor compares the decorations a
    // state gives for the height map's sake on every change, and line classes never change a
    // height it keeps (lines are measured as drawn); that comparison walked them with the block
    // replacements of the whole note, each replacement moving the walk over them.
    EditorView.decorations.of((view) => view.state.field(field).lines),
    EditorView.atomicRanges.of((view) => view.state.field(field).atomic),
  ],
});
