// A page that mounts the real note editor over a memory vault, so browser tests
// drive its widgets, pointers and keys through Chromium.
import { syntaxTree } from "@codemirror/language";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import {
  createEditorEnvironment,
  createNoteEditor,
  DEFAULT_EDITOR_OPTIONS,
  openFind,
  type EditorLink,
  type EditorMode,
  type EditorOptions,
  type NoteEditorHandle,
  type OpenLinkOptions,
} from "../../../app/src/editor/index";

/** A 1 × 1 PNG, enough for the vault to hold an image. */
const PIXEL_PNG = Uint8Array.from(
  atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="),
  (char) => char.charCodeAt(0),
);

declare global {
  interface Window {
    /** Mounts a fresh editor over `text`; replaces the one before. */
    mountEditor(text: string, mode: EditorMode, options?: Partial<EditorOptions>): void;
    editor: NoteEditorHandle | null;
    /** Internal links opened, in order. */
    opened: { link: EditorLink; options: OpenLinkOptions }[];
    /** Outside links opened, in order. */
    openedExternal: string[];
    editorText(): string;
    defaultEditorOptions: EditorOptions;
    /** Opens the find panel as the "Find in note" command does. */
    openFind(withReplace: boolean): void;
    /** How far the editor's parser has read the note. */
    parsedTo(): number;
    /** The lengths of the syntax trees the editor was handed since it was mounted, in order. */
    treeLengths: number[];
  }
}

const fs = new MemoryVaultFs({ "Note.md": "# Note\n", "Other Note.md": "## Sec\n", "pic.png": PIXEL_PNG });
const engine = createVaultEngine({ fs, name: "Harness" });
const host = document.getElementById("editor")!;
window.opened = [];
window.openedExternal = [];
window.editor = null;

const environment = createEditorEnvironment({
  vault: engine,
  getPath: () => "Note.md",
  openLink: (link, options) => window.opened.push({ link, options }),
  openExternal: (url) => window.openedExternal.push(url),
});

window.mountEditor = (text, mode, options = {}) => {
  window.editor?.destroy();
  window.treeLengths = [];
  window.editor = createNoteEditor({
    parent: host,
    text,
    lineEnding: "\n",
    environment,
    mode,
    options: { ...DEFAULT_EDITOR_OPTIONS, ...options },
    onUpdate: (update) => {
      const length = syntaxTree(update.state).length;
      if (length !== syntaxTree(update.startState).length) window.treeLengths.push(length);
    },
  });
  window.editor.view.focus();
};
window.defaultEditorOptions = DEFAULT_EDITOR_OPTIONS;
window.openFind = (withReplace) => {
  if (window.editor) openFind(window.editor.view, withReplace);
};
window.editorText = () => window.editor?.view.state.doc.toString() ?? "";
window.parsedTo = () => (window.editor ? syntaxTree(window.editor.view.state).length : 0);

void engine.open().then(() => {
  document.body.dataset.ready = "true";
});
