// Inserting a block template as its own block: on a line of its own, with the
// template's placeholder selected so typing replaces it.
import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { editorLength, editorText } from "../editor/editorText";
import { placeAfterFrontmatter } from "../editor/frontmatterSpan";
import type { BlockTemplate } from "./blockTemplates";

/** Inserts `template` over the main selection, or over `range`; a range inside the frontmatter moves below it. */
export function insertBlockTemplate(view: EditorView, template: BlockTemplate, range?: { from: number; to: number }): void {
  const { state } = view;
  const given = range ?? state.selection.main;
  const placed = placeAfterFrontmatter(state, given.from, given.to);
  const firstLine = state.doc.lineAt(placed.from);
  const lastLine = state.doc.lineAt(placed.to);
  const before = placed.moved || firstLine.text.slice(0, placed.from - firstLine.from).trim() !== "";
  const after = lastLine.text.slice(placed.to - lastLine.from).trim() !== "";
  const text = template.text;
  const insert = editorText((before ? "\n" : "") + text + (after ? "\n" : ""));
  const start = placed.from + (before ? 1 : 0);
  const found = template.selected === "" ? -1 : text.indexOf(template.selected);
  const at = found < 0 ? -1 : editorLength(text.slice(0, found));
  const selection = at < 0 ? EditorSelection.cursor(start + editorLength(text)) : EditorSelection.range(start + at, start + at + editorLength(template.selected));
  view.dispatch({ changes: { from: placed.from, to: placed.to, insert }, selection, scrollIntoView: true, userEvent: "input" });
  view.focus();
}
