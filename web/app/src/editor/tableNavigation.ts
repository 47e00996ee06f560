import { EditorSelection, type EditorState, type StateCommand } from "@codemirror/state";
import { editorText } from "./editorText";
import { syntaxTree } from "@codemirror/language";
import type { SyntaxNode } from "@lezer/common";

/** The table node around a position, if any. */
function tableAt(state: EditorState, pos: number): SyntaxNode | null {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, -1); node; node = node.parent) {
    if (node.name === "Table") return node;
  }
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    if (node.name === "Table") return node;
  }
  return null;
}

/** The cell starts of a line: after each unescaped "|" (one further when a space follows), within the line. */
export function cellStarts(text: string, lineFrom: number): number[] {
  const starts: number[] = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "\\") {
      i++;
      continue;
    }
    if (text[i] !== "|") continue;
    let at = i + 1;
    if (text[at] === " ") at++;
    if (at <= text.length) starts.push(lineFrom + Math.min(at, text.length));
  }
  return starts;
}

function pipeCount(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "\\") i++;
    else if (text[i] === "|") count++;
  }
  return count;
}

/** Tab inside a table: the next cell, the next row, or a new row after the last one. */
export const nextTableCell: StateCommand = ({ state, dispatch }) => {
  const head = state.selection.main.head;
  const table = tableAt(state, head);
  if (!table) return false;
  const line = state.doc.lineAt(head);
  const next = cellStarts(line.text, line.from).find((start) => start > head && start < line.to);
  if (next !== undefined) {
    dispatch(state.update({ selection: EditorSelection.cursor(next), scrollIntoView: true, userEvent: "select" }));
    return true;
  }
  const lastLine = state.doc.lineAt(table.to);
  if (line.number >= lastLine.number) {
    const cells = Math.max(1, pipeCount(line.text) - 1);
    const row = "|" + " |".repeat(cells);
    const insert = editorText("\n" + row);
    dispatch(
      state.update({
        changes: { from: lastLine.to, insert },
        // After the line break (one position) and "| ".
        selection: EditorSelection.cursor(lastLine.to + 1 + 2),
        scrollIntoView: true,
        userEvent: "input",
      }),
    );
    return true;
  }
  const below = state.doc.line(line.number + 1);
  const first = cellStarts(below.text, below.from)[0] ?? below.from;
  dispatch(state.update({ selection: EditorSelection.cursor(first), scrollIntoView: true, userEvent: "select" }));
  return true;
};

/** Shift-Tab inside a table: the previous cell, or the last cell of the line above. */
export const previousTableCell: StateCommand = ({ state, dispatch }) => {
  const head = state.selection.main.head;
  const table = tableAt(state, head);
  if (!table) return false;
  const line = state.doc.lineAt(head);
  const previous = cellStarts(line.text, line.from).filter((start) => start < head && start < line.to);
  if (previous.length > 0) {
    dispatch(state.update({ selection: EditorSelection.cursor(previous[previous.length - 1]), scrollIntoView: true, userEvent: "select" }));
    return true;
  }
  const firstLine = state.doc.lineAt(table.from);
  if (line.number <= firstLine.number) return false;
  const above = state.doc.line(line.number - 1);
  const starts = cellStarts(above.text, above.from).filter((start) => start < above.to);
  const target = starts.length ? starts[starts.length - 1] : above.from;
  dispatch(state.update({ selection: EditorSelection.cursor(target), scrollIntoView: true, userEvent: "select" }));
  return true;
};
