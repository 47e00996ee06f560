import { EditorSelection, type ChangeSpec, type StateCommand } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import { editorText } from "../editorText";
import { linesOf } from "./selectionLines";

function moveLines(up: boolean): StateCommand {
  return ({ state, dispatch }) => {
    const range = state.selection.main;
    const { first, last } = linesOf(state, range);
    const doc = state.doc;
    if (up ? first.number === 1 : last.number === doc.lines) return false;
    const block = doc.sliceString(first.from, last.to);
    const other = up ? doc.line(first.number - 1) : doc.line(last.number + 1);
    // The line break between them is one position, whatever the note's line ending.
    const shift = up ? -(other.length + 1) : other.length + 1;
    const changes = up
      ? { from: other.from, to: last.to, insert: editorText(block + "\n" + other.text) }
      : { from: first.from, to: other.to, insert: editorText(other.text + "\n" + block) };
    dispatch(
      state.update({
        changes,
        selection: EditorSelection.create(
          state.selection.ranges.map((r) => (r === range ? EditorSelection.range(r.anchor + shift, r.head + shift) : r)),
          state.selection.mainIndex,
        ),
        userEvent: "move.line",
        scrollIntoView: true,
      }),
    );
    return true;
  };
}

/** Swaps the main range's lines with the line above. */
export const moveLineUp = moveLines(true);
/** Swaps the main range's lines with the line below. */
export const moveLineDown = moveLines(false);

/** Copies the lines of every range below themselves (consecutive lines as one run). */
export const duplicateLine: StateCommand = ({ state, dispatch }) => {
  const runs: { first: number; last: number }[] = [];
  const spans = state.selection.ranges.map((range) => linesOf(state, range)).sort((a, b) => a.first.number - b.first.number);
  for (const { first, last } of spans) {
    const previous = runs[runs.length - 1];
    if (previous && first.number <= previous.last + 1) previous.last = Math.max(previous.last, last.number);
    else runs.push({ first: first.number, last: last.number });
  }
  const changes: ChangeSpec[] = runs.map(({ first, last }) => {
    const end = state.doc.line(last).to;
    return { from: end, insert: editorText("\n" + state.doc.sliceString(state.doc.line(first).from, end)) };
  });
  dispatch(state.update({ changes, userEvent: "input.copyline", scrollIntoView: true }));
  return true;
};

/** Deletes the lines of every range with their line break. */
export const deleteLine: StateCommand = ({ state, dispatch }) => {
  const doc = state.doc;
  const changes: { from: number; to: number }[] = [];
  for (const range of state.selection.ranges) {
    const { first, last } = linesOf(state, range);
    let from = first.from;
    let to = last.to;
    if (last.number < doc.lines) to = doc.line(last.number + 1).from;
    else if (first.number > 1) from = doc.line(first.number - 1).to;
    if (changes.some((change) => from < change.to && to > change.from)) continue;
    changes.push({ from, to });
  }
  dispatch(state.update({ changes, userEvent: "delete.line", scrollIntoView: true }));
  return true;
};

const HEADING_NODE = /^(?:ATXHeading[1-6]|SetextHeading[12])$/;
/** Space kept above a heading scrolled to the top. */
const HEADING_SCROLL_MARGIN = 60;

function goToHeading(forward: boolean): StateCommand {
  return ({ state, dispatch }) => {
    const current = state.doc.lineAt(state.selection.main.head).number;
    const lines: number[] = [];
    syntaxTree(state).iterate({
      enter: (node) => {
        if (!HEADING_NODE.test(node.name)) return true;
        lines.push(state.doc.lineAt(node.from).number);
        return false;
      },
    });
    const target = forward ? lines.find((line) => line > current) : lines.filter((line) => line < current).pop();
    if (target === undefined) return false;
    const pos = state.doc.line(target).from;
    dispatch(
      state.update({
        selection: EditorSelection.cursor(pos),
        effects: EditorView.scrollIntoView(pos, { y: "start", yMargin: HEADING_SCROLL_MARGIN }),
        userEvent: "select",
      }),
    );
    return true;
  };
}

/** Moves the cursor to the start of the next heading line. */
export const nextHeading = goToHeading(true);
/** Moves the cursor to the start of the previous heading line. */
export const previousHeading = goToHeading(false);
