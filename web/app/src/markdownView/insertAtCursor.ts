// Inserting text at a pane's cursor for the shell (templates, dates, snippets).
import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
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
  const lead = inFrontmatter ? state.lineBreak : "";
  const offset = Math.max(0, Math.min(text.length, options.cursorOffset ?? text.length));
  view.dispatch({
    changes: { from, to, insert: lead + text },
    selection: EditorSelection.cursor(from + lead.length + offset),
    scrollIntoView: true,
    userEvent: "input",
  });
  view.focus();
}
