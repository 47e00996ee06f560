// Inserting text at a pane's cursor for the shell (templates, dates, snippets).
import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { editorLength, editorText } from "../editor/editorText";
import { frontmatterEnd } from "../editor/frontmatterSpan";

/** Options of an insertion: where the cursor lands, counted from the start of the inserted text. */
export interface InsertOptions {
  readonly cursorOffset?: number;
}

/**
 * Replaces the selection with `text`; a selection that starts inside the
 * frontmatter or at its end puts the text after the frontmatter's closing line
 * on a line of its own.
 */
export function insertAtCursor(view: EditorView, text: string, options: InsertOptions = {}): void {
  const { state } = view;
  const main = state.selection.main;
  const end = frontmatterEnd(state);
  const inFrontmatter = end !== null && main.from <= end;
  const from = inFrontmatter ? end : main.from;
  const to = inFrontmatter ? end : main.to;
  const lead = inFrontmatter ? 1 : 0;
  // The offset counts characters of `text`; the cursor counts editor positions.
  const offset = editorLength(text.slice(0, Math.max(0, Math.min(text.length, options.cursorOffset ?? text.length))));
  view.dispatch({
    changes: { from, to, insert: editorText((inFrontmatter ? "\n" : "") + text) },
    selection: EditorSelection.cursor(from + lead + offset),
    scrollIntoView: true,
    userEvent: "input",
  });
  view.focus();
}
