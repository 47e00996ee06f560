// The keys the note editor answers itself. Everything else a key press may mean
// belongs to the commands: their chords must pass through the editor untouched,
// so the window's hotkey dispatcher (or, for chords without Ctrl or Meta, the
// pane's chord bridge) runs them.
import { keymap, type KeyBinding } from "@codemirror/view";
import { redo, simplifySelection, standardKeymap, undo } from "@codemirror/commands";

/** Undo and redo of the editor history (Mod+Z, Mod+Y and Mod+Shift+Z). */
export const historyKeyBindings: readonly KeyBinding[] = [
  { key: "Mod-z", run: undo, preventDefault: true },
  { key: "Mod-y", mac: "Mod-Shift-z", run: redo, preventDefault: true },
  { key: "Mod-Shift-z", run: redo, preventDefault: true },
];

/**
 * The standard cursor-motion, selection and deletion keys, then history and
 * Escape: exactly these, no command chord among them. The Markdown keys
 * (Enter, Backspace, Tab) come at higher precedence from `markdownKeymap`.
 */
export const editorKeyBindings: readonly KeyBinding[] = [
  ...historyKeyBindings,
  { key: "Escape", run: simplifySelection },
  ...standardKeymap,
];

/** `editorKeyBindings` as an extension. */
export const editorKeymap = keymap.of(editorKeyBindings);
