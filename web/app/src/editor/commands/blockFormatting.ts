import { EditorSelection, type EditorState, type StateCommand } from "@codemirror/state";
import { editorLength, editorText } from "../editorText";
import { linesOf } from "./selectionLines";

const FENCE = /^\s*(?:```|~~~)/;
const URL_LIKE = /^(?:https?:\/\/|www\.|mailto:)\S*$/;

/** Removes the fences around the main range's lines, or fences them (an empty blank line gets an empty block). */
export const toggleCodeBlock: StateCommand = ({ state, dispatch }) => {
  const range = state.selection.main;
  const { first, last } = linesOf(state, range);
  const doc = state.doc;
  if (first.number > 1 && last.number < doc.lines) {
    const above = doc.line(first.number - 1);
    const below = doc.line(last.number + 1);
    if (FENCE.test(above.text) && FENCE.test(below.text)) {
      dispatch(
        state.update({
          changes: [
            { from: above.from, to: first.from },
            { from: last.to, to: below.to },
          ],
          userEvent: "input.format",
          scrollIntoView: true,
        }),
      );
      return true;
    }
  }
  if (range.empty && first.text.trim() === "") {
    const insert = editorText("```\n\n```");
    dispatch(
      state.update({
        changes: { from: first.from, to: first.to, insert },
        selection: EditorSelection.cursor(first.from + editorLength("```\n")),
        userEvent: "input.format",
        scrollIntoView: true,
      }),
    );
    return true;
  }
  const opening = editorText("```\n");
  dispatch(
    state.update({
      changes: [
        { from: first.from, insert: opening },
        { from: last.to, insert: editorText("\n```") },
      ],
      selection: EditorSelection.range(first.from + opening.length, last.to + opening.length),
      userEvent: "input.format",
      scrollIntoView: true,
    }),
  );
  return true;
};

/** "[]()" at a cursor, "[](url)" around a URL, "[text]()" around other text. */
export const insertMarkdownLink: StateCommand = ({ state, dispatch }) => {
  const spec = state.changeByRange((range) => {
    const text = state.sliceDoc(range.from, range.to);
    if (range.empty) return { changes: { from: range.from, insert: "[]()" }, range: EditorSelection.cursor(range.from + 1) };
    const trimmed = text.trim();
    if (URL_LIKE.test(trimmed)) {
      return { changes: { from: range.from, to: range.to, insert: `[](${trimmed})` }, range: EditorSelection.cursor(range.from + 1) };
    }
    const insert = `[${text}]()`;
    return { changes: { from: range.from, to: range.to, insert }, range: EditorSelection.cursor(range.from + insert.length - 1) };
  });
  dispatch(state.update(spec, { userEvent: "input.format", scrollIntoView: true }));
  return true;
};

/** "[[]]" at a cursor, or "[[text]]" keeping the text selected. */
export const insertWikilink: StateCommand = ({ state, dispatch }) => {
  const spec = state.changeByRange((range) => {
    if (range.empty) return { changes: { from: range.from, insert: "[[]]" }, range: EditorSelection.cursor(range.from + 2) };
    return {
      changes: [
        { from: range.from, insert: "[[" },
        { from: range.to, insert: "]]" },
      ],
      range: EditorSelection.range(range.from + 2, range.to + 2),
    };
  });
  dispatch(state.update(spec, { userEvent: "input.format", scrollIntoView: true }));
  return true;
};

/** Replaces the main selection with block text, after a line break when the cursor ends a non-blank line. */
function insertBlock(state: EditorState, parts: string[], cursorAt?: number): ReturnType<EditorState["update"]> {
  const range = state.selection.main;
  const line = state.doc.lineAt(range.from);
  const lead = range.from === line.to && line.text.trim() !== "" ? "\n" : "";
  const text = editorText(lead + parts.join("\n"));
  const cursor = cursorAt === undefined ? range.from + text.length : range.from + editorLength(lead + parts.slice(0, cursorAt).join("\n") + "\n");
  return state.update({
    changes: { from: range.from, to: range.to, insert: text },
    selection: EditorSelection.cursor(cursor),
    userEvent: "input.format",
    scrollIntoView: true,
  });
}

/** A two-column table with an empty row. */
export const insertTable: StateCommand = ({ state, dispatch }) => {
  dispatch(insertBlock(state, ["| Column 1 | Column 2 |", "| --- | --- |", "|  |  |", ""]));
  return true;
};

/** A horizontal rule on its own line. */
export const insertHorizontalRule: StateCommand = ({ state, dispatch }) => {
  dispatch(insertBlock(state, ["", "---", ""]));
  return true;
};

/** A math block with the cursor on its empty middle line. */
export const insertMathBlock: StateCommand = ({ state, dispatch }) => {
  dispatch(insertBlock(state, ["$$", "", "$$"], 1));
  return true;
};
