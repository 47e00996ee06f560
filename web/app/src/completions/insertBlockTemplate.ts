// Inserting a block template as its own block: on a line of its own, with the
// template's placeholder selected so typing replaces it.
import { EditorSelection } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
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
  const br = state.lineBreak;
  const text = template.text.split("\n").join(br);
  const lead = before ? br : "";
  const insert = lead + text + (after ? br : "");
  const start = placed.from + lead.length;
  const at = template.selected === "" ? -1 : text.indexOf(template.selected);
  const selection = at < 0 ? EditorSelection.cursor(start + text.length) : EditorSelection.range(start + at, start + at + template.selected.length);
  view.dispatch({ changes: { from: placed.from, to: placed.to, insert }, selection, scrollIntoView: true, userEvent: "input" });
  view.focus();
}
