import type { Hotkey } from "@corvane/core";
import { findActiveEditor } from "./activeEditors";
import { EDITOR_COMMANDS } from "./editorCommands";

/** A command as the session's command registry takes it. */
export interface RegisteredCommand {
  readonly id: string;
  readonly name: string;
  readonly icon?: string;
  readonly hotkeys?: readonly Hotkey[];
  readonly section: string;
  readonly source: "core";
  checkCallback(checking: boolean): boolean;
}

/** The part of the command registry the editor commands need. */
export interface EditorCommandRegistry {
  register(command: RegisteredCommand): () => void;
}

/** What registering the editor commands needs of the session. */
export interface EditorCommandContext {
  readonly commands: EditorCommandRegistry;
  /** The workspace's active leaf, to find the editor when none has the focus. */
  readonly activeLeafId?: () => string | null;
}

const EDITOR_SECTION = "Editor";
const registrations = new WeakMap<EditorCommandRegistry, { count: number; unregister: (() => void)[] }>();

/**
 * Registers the editor commands once per command registry; later calls only
 * count up. Answers a release that counts down once; the last one unregisters them.
 */
export function registerEditorCommands(ctx: EditorCommandContext): () => void {
  let held = registrations.get(ctx.commands);
  if (!held) {
    const unregister = EDITOR_COMMANDS.map((command) => {
      const record: { -readonly [K in keyof RegisteredCommand]: RegisteredCommand[K] } = {
        id: command.id,
        name: command.name,
        section: EDITOR_SECTION,
        source: "core",
        checkCallback: (checking) => {
          const editor = findActiveEditor(ctx.activeLeafId?.() ?? null);
          if (!editor) return false;
          if (editor.getMode() === "reading" && !command.reading) return false;
          if (!checking) command.run(editor);
          return true;
        },
      };
      if (command.icon) record.icon = command.icon;
      if (command.hotkeys) record.hotkeys = command.hotkeys;
      return ctx.commands.register(record);
    });
    held = { count: 0, unregister };
    registrations.set(ctx.commands, held);
  }
  held.count++;
  const registration = held;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    registration.count--;
    if (registration.count > 0) return;
    for (const off of registration.unregister) off();
    registrations.delete(ctx.commands);
  };
}
