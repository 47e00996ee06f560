// @vitest-environment jsdom
// Every command chord pressed inside a note reaches its command: the editor's
// own key bindings never claim one first.
import { afterEach, describe, expect, it } from "vitest";
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { completionStatus } from "@codemirror/autocomplete";
import {
  createCommandRegistry,
  createSettingsStore,
  createUiStore,
  installHotkeyDispatcher,
  parseHotkey,
  resolveModifiers,
  type Hotkey,
} from "@corvane/core";
import {
  createEditorSlots,
  DEFAULT_EDITOR_OPTIONS,
  EDITOR_COMMANDS,
  EMPTY_ENVIRONMENT,
  installEditorChords,
  noteEditorExtensions,
  registerActiveEditor,
  registerEditorCommands,
  type EditorMode,
} from "../src/editor";
import { EditorState } from "@codemirror/state";

const CTRL = { modKey: "Ctrl" as const };

/** Chords of the shell's commands that a note must let through as well. */
const SHELL_CHORDS = [
  "Mod+N", "Mod+Alt+D", "Mod+Shift+F", "Mod+G", "Mod+Shift+G", "Mod+\\", "Mod+Shift+\\", "Mod+E", "Mod+Shift+D",
  "Mod+Alt+T", "Mod+,", "Mod+P", "Mod+O", "Mod+T", "Mod+W", "Ctrl+Tab", "Ctrl+Shift+Tab",
];

const NAMED_KEYS: Record<string, string> = { arrowup: "ArrowUp", arrowdown: "ArrowDown", arrowleft: "ArrowLeft", arrowright: "ArrowRight", enter: "Enter", tab: "Tab" };

function keyEvent(hotkey: Hotkey): KeyboardEvent {
  const mods = resolveModifiers(hotkey.mods, CTRL);
  // As a keyboard reports it: Shift with a letter gives the capital.
  const named = NAMED_KEYS[hotkey.key] ?? hotkey.key;
  const key = mods.shift && /^[a-z]$/.test(named) ? named.toUpperCase() : named;
  return new KeyboardEvent("keydown", { key, ctrlKey: mods.ctrl, metaKey: mods.meta, altKey: mods.alt, shiftKey: mods.shift, bubbles: true, cancelable: true });
}

// A word selected inside the second of three list items: the spot where most
// editor bindings (select parent, move line, add cursor, blank line) would act.
const NOTE = "# Title\n\n- one\n- two words\n- three\n\n## Next\n";
const SELECTED = EditorSelection.single(NOTE.indexOf("two"), NOTE.indexOf("two") + 3);

let cleanup: (() => void)[] = [];
afterEach(() => {
  for (const run of cleanup.reverse()) run();
  cleanup = [];
});

function note(mode: EditorMode) {
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({
      doc: NOTE,
      selection: SELECTED,
      extensions: noteEditorExtensions({ environment: EMPTY_ENVIRONMENT, mode, options: DEFAULT_EDITOR_OPTIONS, lineEnding: "\n" }, createEditorSlots()),
    }),
  });
  const settings = createSettingsStore();
  const commands = createCommandRegistry({ settings, platform: CTRL });
  const ran: string[] = [];
  const run = commands.run.bind(commands);
  commands.run = (id) => {
    ran.push(id);
    return run(id);
  };
  const release = registerEditorCommands({ commands, activeLeafId: () => "leaf" });
  const unregister = registerActiveEditor({ leafId: "leaf", view, getMode: () => mode, setMode: () => undefined, toggleReading: () => undefined, attachFiles: () => undefined });
  const removeDispatcher = installHotkeyDispatcher({ commands, isBlocked: () => false, ui: createUiStore() });
  const removeChords = installEditorChords(view, commands);
  cleanup.push(() => {
    removeChords();
    removeDispatcher();
    unregister();
    release();
    view.destroy();
  });
  const press = (hotkey: Hotkey) => {
    view.dispatch({ selection: SELECTED, changes: { from: 0, to: view.state.doc.length, insert: NOTE } });
    view.focus();
    ran.length = 0;
    const event = keyEvent(hotkey);
    let claimed = false;
    const seen = () => (claimed = event.defaultPrevented);
    view.dom.addEventListener("keydown", seen);
    view.contentDOM.dispatchEvent(event);
    view.dom.removeEventListener("keydown", seen);
    return { ran: [...ran], claimedByEditor: claimed };
  };
  return { view, press };
}

const editorChords = EDITOR_COMMANDS.flatMap((command) => (command.hotkeys ?? []).map((hotkey) => ({ id: command.id, hotkey, chord: `${hotkey.mods.join("+")}+${hotkey.key}` })));

describe.each(["live", "source"] as const)("in %s mode", (mode) => {
  it.each(editorChords)("$chord runs $id", ({ id, hotkey }) => {
    const { press } = note(mode);
    expect(press(hotkey).ran).toEqual([id]);
  });

  it("lets the shell's chords through to the window", () => {
    const { press } = note(mode);
    const claimed = SHELL_CHORDS.filter((text) => press(parseHotkey(text)).claimedByEditor);
    expect(claimed).toEqual([]);
  });
});

it("inserts an internal link with the suggestion list open", () => {
  const { view, press } = note("source");
  press(parseHotkey("Mod+Shift+K"));
  expect(view.state.sliceDoc(view.state.selection.main.from - 2, view.state.selection.main.to + 2)).toBe("[[two]]");
  expect(completionStatus(view.state)).not.toBeNull();
});
