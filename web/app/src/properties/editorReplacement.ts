// A frontmatter edit reaches the editor as one minimal change of its text,
// undoable and saved like typing.
import type { EditorView } from "@codemirror/view";
import { minimalTextChange } from "../document";
import { editorText } from "../editor";

/** The editor's text with its line breaks as one "\n" each: positions in it are editor positions. */
export function editorTextOf(view: EditorView): string {
  return view.state.doc.toString();
}

/** Replaces the editor's text (as `editorTextOf` gives it) by `next` through the smallest change; answers whether anything changed. */
export function replaceEditorText(view: EditorView, next: string): boolean {
  const edit = minimalTextChange(editorTextOf(view), next);
  if (edit === null) return false;
  // The inserted part enters as editor lines, so a CRLF note keeps CRLF and its frontmatter stays whole.
  view.dispatch({ changes: { from: edit.from, to: edit.to, insert: editorText(edit.insert) }, userEvent: "input.properties" });
  return true;
}
