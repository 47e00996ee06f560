// Edits of the mobile formatting toolbar that are its own: leaving the
// frontmatter before an action, and typing the "/" that opens the block menu.
import type { EditorState, TransactionSpec } from "@codemirror/state";
import { editorText, frontmatterEnd } from "../editor";

/**
 * Takes a main selection that starts inside the frontmatter, or at its end, to
 * the start of the line after it; when the note ends with the frontmatter, a
 * line break is added first. Null when the selection is elsewhere.
 */
export function leaveFrontmatter(state: EditorState): TransactionSpec | null {
  const end = frontmatterEnd(state);
  if (end === null || state.selection.main.from > end) return null;
  if (end === state.doc.length) return { changes: { from: end, insert: editorText("\n") }, selection: { anchor: end + 1 }, userEvent: "input" };
  return { selection: { anchor: end + 1 } };
}

/** Types "/" over the main selection, after a space unless the cursor is at a line start or after white space. */
export function typeCommandSlash(state: EditorState): TransactionSpec {
  const range = state.selection.main;
  const line = state.doc.lineAt(range.from);
  const before = range.from === line.from ? "" : state.sliceDoc(range.from - 1, range.from);
  const text = before === "" || /\s/.test(before) ? "/" : " /";
  return { changes: { from: range.from, to: range.to, insert: text }, selection: { anchor: range.from + text.length }, userEvent: "input.type", scrollIntoView: true };
}
