import { type EditorState, Prec, StateField, type Extension, type Transaction } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, keymap, type ViewUpdate } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import type { LinkSubpath } from "@corvane/markdown";
import { environmentOf, type EditorLink } from "../environment";
import { frontmatterMode } from "../frontmatterSpan";
import { blockSpan, buildInlineDecorations, buildLiveDecorations, LIVE_PREVIEW_MAX_CHARS, rebuildLiveSpan, type LiveDecorations } from "./decorations";
import { frontmatterEnd } from "../frontmatterSpan";
import { calloutFolds, flipCallout, flipToggle, flipToggleAtCursor, refreshPreview, toggleFolds } from "./foldState";

const MIDDLE_BUTTON = 1;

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
function changedSpan(previous: LiveDecorations, tr: Transaction): { from: number; to: number } | null {
  const { startState, state, changes } = tr;
  if (needsFullRebuild(tr) || previous.containers || startState.doc.length > LIVE_PREVIEW_MAX_CHARS) return null;
  const oldTree = syntaxTree(startState);
  const newTree = syntaxTree(state);
  const spans: { from: number; to: number }[] = [];
  if (oldTree !== newTree) {
    // The parser moved on: decorate what it added (a reparse of the same extent is decorated anew).
    const parsedTo = changes.mapPos(oldTree.length, -1);
    if (!tr.docChanged && newTree.length <= oldTree.length) return null;
    if (newTree.length > parsedTo) spans.push(blockSpan(state, newTree, Math.max(0, parsedTo - 1), newTree.length));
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
  return tr.docChanged ? { from: span.from, to: settledEnd(tr, span.to) } : span;
}

/**
 * Moves the end of a span past every following block whose parse the change
 * altered (a removed fence makes the next one open, and so on), until the
 * next block is the same as before the change.
 */
function settledEnd(tr: Transaction, end: number): number {
  const oldTop = syntaxTree(tr.startState).topNode;
  const newTop = syntaxTree(tr.state).topNode;
  const back = tr.changes.invertedDesc;
  for (;;) {
    const next = newTop.childAfter(end);
    const previous = oldTop.childAfter(back.mapPos(end, 1));
    if (next === null && previous === null) return end;
    if (next !== null && previous !== null) {
      const from = tr.changes.mapPos(previous.from, 1);
      const to = tr.changes.mapPos(previous.to, -1);
      if (next.from > end && next.name === previous.name && next.from === from && next.to === to) return end;
      const further = Math.max(next.to, to);
      if (further <= end) return end;
      end = further;
      continue;
    }
    return tr.state.doc.length;
  }
}

/** The live decorations of block structure for the whole note, recomputed on the listed triggers only. */
export const liveDecorationField = StateField.define<LiveDecorations>({
  // The tree parsed so far is decorated; each step of the background parser
  // changes the tree and so brings the rest. Completing the whole tree on every
  // change would cost a long note far more than a keystroke may take.
  create: (state) => buildLiveDecorations(state),
  update(value, tr) {
    if (!needsRebuild(tr)) return value;
    if (tr.state.doc.length > LIVE_PREVIEW_MAX_CHARS) return buildLiveDecorations(tr.state);
    const span = changedSpan(value, tr);
    return span === null ? buildLiveDecorations(tr.state) : rebuildLiveSpan(value, tr.state, tr.changes, span.from, span.to);
  },
  provide: (field) => [
    EditorView.decorations.from(field, (value) => value.decorations),
    EditorView.atomicRanges.of((view) => view.state.field(field).atomic),
  ],
});

/**
 * The inline live decorations of the lines on screen. They depend on the
 * text, the selection, the tree and the block decorations, and are made
 * again when any of those or the viewport changes.
 */
export const liveInlineDecorations = ViewPlugin.fromClass(
  class {
    value: LiveDecorations;
    constructor(view: EditorView) {
      this.value = this.build(view);
    }
    update(update: ViewUpdate) {
      const { startState, state } = update;
      if (
        update.docChanged ||
        update.selectionSet ||
        update.viewportChanged ||
        startState.field(liveDecorationField, false) !== state.field(liveDecorationField, false) ||
        syntaxTree(startState) !== syntaxTree(state)
      ) {
        this.value = this.build(update.view);
      }
    }
    build(view: EditorView): LiveDecorations {
      const blocks = view.state.field(liveDecorationField);
      return buildInlineDecorations(view.state, blocks, view.viewport.from, view.viewport.to);
    }
  },
  {
    decorations: (plugin) => plugin.value.decorations,
    provide: (plugin) => EditorView.atomicRanges.of((view) => view.plugin(plugin)?.value.atomic ?? Decoration.none),
  },
);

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

/** The live preview bundle that live mode switches on. */
export const livePreview: Extension = [
  calloutFolds,
  toggleFolds,
  Prec.high(keymap.of([{ key: "Alt-Enter", run: flipToggleAtCursor }])),
  liveDecorationField,
  liveInlineDecorations,
  liveLinkHandlers,
  EditorView.editorAttributes.of({ class: "cm-cr-live" }),
];

/** Whether a state shows live preview. */
export function isLive(state: EditorState): boolean {
  return state.field(liveDecorationField, false) !== undefined;
}
