// The editor's paste and drop handling: files become attachments, clipboard
// HTML becomes Markdown, and a URL pasted over a selected word links it.
import { EditorSelection, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { editorText } from "../editor/editorText";
import { inQuietContext } from "../completions/noteCompletionSources";
import { attachFiles, attachFilesAt } from "./attachFiles";
import { htmlToMarkdown } from "./htmlToMarkdown";

const URL_TEXT = /^(?:(?:https?|ftp):\/\/|mailto:)\S+$/i;
/** Elements whose presence makes clipboard HTML worth converting. */
const RICH_ELEMENT = /<(?:a|strong|b|em|i|h[1-6]|ul|ol|li|blockquote|table|pre|code|img|del|s)[\s>/]/i;

/** Editors whose next paste is a plain paste (Ctrl or Cmd with Shift and V was pressed). */
const plainPasteNext = new WeakSet<EditorView>();

function filesOf(data: DataTransfer | null): File[] {
  return data === null ? [] : [...data.files];
}

const isAttachedOnPaste = (file: File): boolean => file.type.startsWith("image/") || file.type === "application/pdf";

function replaceSelection(view: EditorView, text: string): void {
  const { from, to } = view.state.selection.main;
  const insert = editorText(text);
  view.dispatch({ changes: { from, to, insert }, selection: EditorSelection.cursor(from + insert.length), scrollIntoView: true, userEvent: "input.paste" });
}

/** Handles a paste; answers whether it replaced the editor's default paste. */
export function handlePaste(view: EditorView, event: ClipboardEvent): boolean {
  const plain = plainPasteNext.has(view);
  plainPasteNext.delete(view);
  const data = event.clipboardData;
  if (data === null) return false;
  const files = filesOf(data).filter(isAttachedOnPaste);
  if (files.length > 0) {
    event.preventDefault();
    void attachFiles(view, files);
    return true;
  }
  const { state } = view;
  const main = state.selection.main;
  if (inQuietContext(state, main.from)) return false;
  const text = data.getData("text/plain");
  const url = text.trim();
  if (!main.empty && state.doc.lineAt(main.from).number === state.doc.lineAt(main.to).number && URL_TEXT.test(url)) {
    const selected = state.sliceDoc(main.from, main.to);
    if (!URL_TEXT.test(selected.trim())) {
      event.preventDefault();
      replaceSelection(view, "[" + selected + "](" + url + ")");
      return true;
    }
  }
  if (!plain) {
    const html = data.getData("text/html");
    if (html !== "" && RICH_ELEMENT.test(html)) {
      const markdown = htmlToMarkdown(html);
      if (markdown !== "" && markdown !== text.trim()) {
        event.preventDefault();
        replaceSelection(view, markdown);
        return true;
      }
    }
  }
  return false;
}

/** Handles a drop; files of any type are attached where they were dropped. */
export function handleDrop(view: EditorView, event: DragEvent): boolean {
  const files = filesOf(event.dataTransfer);
  if (files.length === 0) return false;
  event.preventDefault();
  const position = view.posAtCoords({ x: event.clientX, y: event.clientY }) ?? view.state.selection.main.head;
  void attachFilesAt(view, files, position);
  return true;
}

const carriesFiles = (event: DragEvent): boolean => [...(event.dataTransfer?.types ?? [])].includes("Files");

/** The paste and drop handlers of the note editor, one extension. */
export const pasteAndDrop: Extension = EditorView.domEventHandlers({
  keydown(event, view) {
    if ((event.ctrlKey || event.metaKey) && event.shiftKey && event.key.toLowerCase() === "v") plainPasteNext.add(view);
    return false;
  },
  paste: (event, view) => handlePaste(view, event),
  dragover(event) {
    if (!carriesFiles(event)) return false;
    event.preventDefault();
    return true;
  },
  drop: (event, view) => handleDrop(view, event),
});
