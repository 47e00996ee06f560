import type { EditorState, Line, SelectionRange } from "@codemirror/state";

/**
 * The lines a range covers: from its start line to its end line, except that
 * a non-empty range ending exactly at the start of a later line leaves that line out.
 */
export function linesOf(state: EditorState, range: SelectionRange): { first: Line; last: Line } {
  const first = state.doc.lineAt(range.from);
  let last = state.doc.lineAt(range.to);
  if (!range.empty && range.to === last.from && last.number > first.number) last = state.doc.line(last.number - 1);
  return { first, last };
}
