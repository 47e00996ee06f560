import { EditorSelection, type EditorState, type StateCommand, type Transaction } from "@codemirror/state";
import { ensureSyntaxTree } from "@codemirror/language";
import { createNoteEditorState, DEFAULT_EDITOR_OPTIONS, EMPTY_ENVIRONMENT, type EditorMode, type EditorEnvironment } from "../src/editor";

/** Marks the cursor, or with two marks a selection, in the texts of editor tests. */
export const MARK = "‸";

/** A note editor state over `text` with its selection marked by `MARK`, parsed to the end. */
export function editorState(text: string, mode: EditorMode = "source", environment: EditorEnvironment = EMPTY_ENVIRONMENT): EditorState {
  const first = text.indexOf(MARK);
  const second = first < 0 ? -1 : text.indexOf(MARK, first + 1);
  const doc = text.split(MARK).join("");
  const base = createNoteEditorState({ text: doc, environment, mode, options: DEFAULT_EDITOR_OPTIONS, lineEnding: "\n" });
  const state = first < 0 ? base : base.update({ selection: second < 0 ? EditorSelection.single(first) : EditorSelection.single(first, second - 1) }).state;
  ensureSyntaxTree(state, state.doc.length, 5_000);
  return state;
}

/** The text with the main selection marked as `editorState` reads it. */
export function marked(state: EditorState): string {
  const { from, to } = state.selection.main;
  const doc = state.doc.toString();
  return from === to ? doc.slice(0, from) + MARK + doc.slice(from) : doc.slice(0, from) + MARK + doc.slice(from, to) + MARK + doc.slice(to);
}

/** Runs a state command; answers the state after it and what it dispatched. */
export function run(state: EditorState, command: StateCommand): { state: EditorState; handled: boolean; transactions: Transaction[] } {
  const transactions: Transaction[] = [];
  let current = state;
  const handled = command({
    state,
    dispatch: (tr) => {
      transactions.push(tr);
      current = tr.state;
    },
  });
  return { state: current, handled, transactions };
}

/** jsdom measures no layout, while CodeMirror asks for text rectangles when it measures: every range answers with none. */
export function stubTextRects(): void {
  const none = { length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] } as unknown as DOMRectList;
  Range.prototype.getClientRects = () => none;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
}
