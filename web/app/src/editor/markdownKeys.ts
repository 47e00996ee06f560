import { EditorSelection, Prec, type StateCommand } from "@codemirror/state";
import { keymap, type KeyBinding } from "@codemirror/view";
import { deleteMarkupBackward, insertNewlineContinueMarkup } from "@codemirror/lang-markdown";
import { indentLess, indentMore, insertNewlineAndIndent, deleteCharBackward } from "@codemirror/commands";
import { nextTableCell, previousTableCell } from "./tableNavigation";

const LIST_ITEM = /^\s*(?:[-*+]|\d+[.)])\s/;

/** Tab: table navigation, else indent list items and multi-line selections, else a tab character. */
export const markdownTab: StateCommand = (target) => {
  if (nextTableCell(target)) return true;
  const { state, dispatch } = target;
  const ranges = state.selection.ranges;
  const multiLine = ranges.some((range) => state.doc.lineAt(range.from).number !== state.doc.lineAt(range.to).number);
  const onListItem = ranges.every((range) => range.empty) && LIST_ITEM.test(state.doc.lineAt(state.selection.main.head).text);
  if (multiLine || onListItem || !state.selection.main.empty) return indentMore(target);
  dispatch(
    state.update(
      state.changeByRange((range) => ({ changes: { from: range.from, to: range.to, insert: "\t" }, range: EditorSelection.cursor(range.from + 1) })),
      { scrollIntoView: true, userEvent: "input" },
    ),
  );
  return true;
};

/** Shift-Tab: table navigation backwards, else one indent unit less (always handled). */
export const markdownShiftTab: StateCommand = (target) => {
  if (previousTableCell(target)) return true;
  indentLess(target);
  return true;
};

/** The note editor's own keys, which take precedence over the standard ones. */
export const markdownKeyBindings: readonly KeyBinding[] = [
  { key: "Enter", run: (view) => insertNewlineContinueMarkup(view) || insertNewlineAndIndent(view) },
  { key: "Backspace", run: (view) => deleteMarkupBackward(view) || deleteCharBackward(view) },
  { key: "Tab", run: markdownTab },
  { key: "Shift-Tab", run: markdownShiftTab },
];

/** `markdownKeyBindings` at high precedence. */
export const markdownKeymap = Prec.high(keymap.of(markdownKeyBindings));
