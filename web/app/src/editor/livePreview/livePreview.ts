import { type EditorState, Prec, StateField, type Extension, type Transaction } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { LinkSubpath } from "@corvane/markdown";
import { environmentOf, type EditorLink } from "../environment";
import { frontmatterMode } from "../frontmatterSpan";
import { buildLiveDecorations, type LiveDecorations } from "./decorations";
import { calloutFolds, flipCallout, flipToggle, flipToggleAtCursor, refreshPreview, toggleFolds } from "./foldState";

/** Time a recomputation may spend completing the syntax tree. */
const TREE_BUDGET_MS = 50;
const MIDDLE_BUTTON = 1;

function needsRebuild(tr: Transaction): boolean {
  if (tr.docChanged || tr.selection || tr.reconfigured) return true;
  if (syntaxTree(tr.startState) !== syntaxTree(tr.state)) return true;
  if (tr.startState.facet(frontmatterMode) !== tr.state.facet(frontmatterMode)) return true;
  return tr.effects.some((effect) => effect.is(flipCallout) || effect.is(flipToggle) || effect.is(refreshPreview));
}

/** The live decorations, recomputed on the listed triggers only. */
export const liveDecorationField = StateField.define<LiveDecorations>({
  // At opening the tree parsed so far is decorated; the parser's updates fill in the rest.
  create: (state) => buildLiveDecorations(state),
  update(value, tr) {
    if (!needsRebuild(tr)) return value;
    const tree = ensureSyntaxTree(tr.state, tr.state.doc.length, TREE_BUDGET_MS) ?? syntaxTree(tr.state);
    return buildLiveDecorations(tr.state, tree);
  },
  provide: (field) => [
    EditorView.decorations.from(field, (value) => value.decorations),
    EditorView.atomicRanges.of((view) => view.state.field(field).atomic),
  ],
});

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
  liveLinkHandlers,
  EditorView.editorAttributes.of({ class: "cm-cr-live" }),
];

/** Whether a state shows live preview. */
export function isLive(state: EditorState): boolean {
  return state.field(liveDecorationField, false) !== undefined;
}
