import { type EditorState, Prec, type Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import type { LinkSubpath } from "@corvane/markdown";
import { environmentOf, type EditorLink } from "../environment";
import { calloutFolds, flipToggleAtCursor, previewRefreshes, toggleFolds } from "./foldState";
import { liveInlineDecorations } from "./inlineDecorations";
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
