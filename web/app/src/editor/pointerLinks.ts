import { EditorView } from "@codemirror/view";
import { environmentOf } from "./environment";
import { linkAt } from "./linkAtPosition";

const MIDDLE_BUTTON = 1;

/** Ctrl/Cmd-press or middle press on a link in the source opens it (a new tab; split with Alt). */
export const pointerLinkOpening = EditorView.domEventHandlers({
  mousedown(event, view) {
    const withModifier = event.ctrlKey || event.metaKey;
    if (!withModifier && event.button !== MIDDLE_BUTTON) return false;
    if ((event.target as Element | null)?.closest?.(".cm-cr-link")) return false;
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    if (pos === null) return false;
    const found = linkAt(view.state, pos);
    if (!found) return false;
    event.preventDefault();
    const environment = environmentOf(view.state);
    if (found.kind === "external") environment.openExternal(found.url);
    else environment.openLink(found.link, event.altKey ? { newTab: true, split: "right" } : { newTab: true });
    return true;
  },
});
