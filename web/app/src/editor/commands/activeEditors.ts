import type { EditorView } from "@codemirror/view";
import type { EditorMode } from "../noteEditor";

/** A Markdown pane's editor as the commands see it. */
export interface ActiveEditor {
  readonly leafId: string;
  readonly view: EditorView;
  getMode(): EditorMode;
  setMode(mode: EditorMode): void;
  toggleReading(): void;
  attachFiles(): void;
}

const registered = new Set<ActiveEditor>();
let lastFocused: ActiveEditor | null = null;

/** Registers a pane's editor; answers the function that unregisters it (and forgets it as last focused). */
export function registerActiveEditor(editor: ActiveEditor): () => void {
  registered.add(editor);
  const onFocus = () => {
    lastFocused = editor;
  };
  editor.view.contentDOM.addEventListener("focus", onFocus);
  if (editor.view.hasFocus) lastFocused = editor;
  return () => {
    registered.delete(editor);
    editor.view.contentDOM.removeEventListener("focus", onFocus);
    if (lastFocused === editor) lastFocused = null;
  };
}

/** The editor commands act on: the focused one, else the active leaf's, else the last focused one. */
export function findActiveEditor(activeLeafId: string | null): ActiveEditor | null {
  for (const editor of registered) if (editor.view.hasFocus) return editor;
  if (activeLeafId !== null) for (const editor of registered) if (editor.leafId === activeLeafId) return editor;
  return lastFocused !== null && registered.has(lastFocused) ? lastFocused : null;
}
