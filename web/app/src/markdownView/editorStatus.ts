// What a pane reports about its editor: body counts, cursor and selection.
import type { EditorState } from "@codemirror/state";
import { countWords } from "@corvane/markdown";
import { frontmatterEnd } from "../editor/frontmatterSpan";

/** Word and character counts of the note body (the text after the frontmatter's closing line). */
export function bodyCounts(state: EditorState): { words: number; chars: number } {
  const end = frontmatterEnd(state);
  const text = state.doc.toString();
  return countWords(text, end === null ? 0 : end + 1);
}

/** The main cursor's one-based line and column and the counts of the selected text. */
export function cursorStatus(state: EditorState): { line: number; col: number; selectionWords: number; selectionChars: number } {
  const main = state.selection.main;
  const line = state.doc.lineAt(main.head);
  const selected = main.empty ? { words: 0, chars: 0 } : countWords(state.sliceDoc(main.from, main.to));
  return { line: line.number, col: main.head - line.from + 1, selectionWords: selected.words, selectionChars: selected.chars };
}
