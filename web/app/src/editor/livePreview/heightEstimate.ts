// Heights the editor assumes for block widgets it has not drawn yet. A widget
// off screen is taken to be as tall as the source lines it stands for, so
// decorating the note (which happens as the parser reaches it) leaves the
// height of the text above the screen, and so what is on screen, where it was.
import { ViewPlugin } from "@codemirror/view";

let lineHeight = -1;

/** The assumed height of a widget standing for `lines` source lines, or -1 (one line) before any editor was measured. */
export function sourceLinesHeight(lines: number): number {
  return lineHeight > 0 ? lines * lineHeight : -1;
}

/** Keeps the line height of the live editors' text at hand for `sourceLinesHeight`. */
export const lineHeightTracker = ViewPlugin.define((view) => {
  lineHeight = view.defaultLineHeight;
  return {
    update(update) {
      if (update.geometryChanged) lineHeight = update.view.defaultLineHeight;
    },
  };
});
