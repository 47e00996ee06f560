// The window's hotkey dispatcher leaves chords without Ctrl or Meta to text
// fields, the editor included; the editor's own commands bound to such chords
// (Alt+ArrowUp moves a line) are run from the editor instead.
import type { EditorView } from "@codemirror/view";
import { EDITOR_COMMAND_PREFIX } from "./editorCommands";

/** What the chord bridge needs of the command registry and the UI store. */
export interface ChordCommands {
  matchEvent(event: KeyboardEvent): { readonly id: string } | undefined;
  run(id: string): Promise<boolean>;
  noteUsed?(id: string): void;
}

/** Runs the editor command bound to a chord without Ctrl or Meta; answers whether one ran. */
export function runEditorChord(commands: ChordCommands, event: KeyboardEvent): boolean {
  if (event.defaultPrevented || event.isComposing || event.repeat || event.ctrlKey || event.metaKey || !event.altKey) return false;
  const command = commands.matchEvent(event);
  if (command === undefined || !command.id.startsWith(EDITOR_COMMAND_PREFIX)) return false;
  event.preventDefault();
  commands.noteUsed?.(command.id);
  void commands.run(command.id);
  return true;
}

/** Listens for such chords on the editor after its own keys had their turn; answers the remover. */
export function installEditorChords(view: EditorView, commands: ChordCommands): () => void {
  const listener = (event: KeyboardEvent) => void runEditorChord(commands, event);
  view.contentDOM.addEventListener("keydown", listener);
  return () => view.contentDOM.removeEventListener("keydown", listener);
}
