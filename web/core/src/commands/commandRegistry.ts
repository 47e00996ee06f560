import type { PlatformInfo } from "@corvane/shared-types";
import { normalizeHotkey, type Hotkey } from "../hotkeys/hotkey";
import { findHotkeyConflicts, hotkeyMatchesEvent, type HotkeyConflict, type KeyLike } from "../hotkeys/hotkeyEvents";
import type { SettingsStore } from "../settings/settingsStore";

/** An action that can be run by name. */
export interface Command {
  readonly id: string;
  readonly name: string;
  readonly icon?: string;
  readonly section?: string;
  readonly hotkeys?: readonly Hotkey[];
  readonly source?: string;
  callback?(): unknown;
  /** With true: whether the command is available now (anything but false counts); with false: runs it. */
  checkCallback?(checking: boolean): unknown;
}

/** The session's commands. */
export interface CommandRegistry {
  register(command: Command): () => void;
  unregister(id: string): void;
  get(id: string): Command | undefined;
  list(options?: { includeUnavailable?: boolean }): Command[];
  isAvailable(id: string): boolean;
  run(id: string): Promise<boolean>;
  hotkeysFor(id: string): Hotkey[];
  effectiveHotkeys(): Map<string, Hotkey[]>;
  hotkeyConflicts(): HotkeyConflict[];
  matchEvent(event: KeyLike): Command | undefined;
  subscribe(listener: () => void): () => void;
  /** Reports a failure of a command started without being awaited, as `run` reports its own. */
  reportFailure(id: string, error: unknown): void;
}

/** How a registry is made. */
export interface CommandRegistryOptions {
  settings: SettingsStore;
  platform: Pick<PlatformInfo, "modKey">;
  onError?: (id: string, error: unknown) => void;
}

/** The notice text for a failed command. */
export function commandFailureText(id: string, error: unknown): string {
  return `Command "${id}" failed: ${error instanceof Error ? error.message : String(error)}`;
}

/** Creates a command registry over the settings' hotkeys. */
export function createCommandRegistry({ settings, platform, onError }: CommandRegistryOptions): CommandRegistry {
  const commands = new Map<string, Command>();
  const listeners = new Set<() => void>();
  let unsubscribeSettings: (() => void) | null = null;
  let version = 0;

  const report = (id: string, error: unknown) => {
    if (onError) onError(id, error);
    else console.error(`[corvane] command "${id}" failed`, error);
  };

  function notify(): void {
    version += 1;
    const round = version;
    for (const listener of [...listeners]) {
      // A listener that changed the registry has started a newer round.
      if (round !== version) return;
      if (!listeners.has(listener)) continue;
      try {
        listener();
      } catch (error) {
        console.error("[corvane] command registry listener threw", error);
      }
    }
  }

  function available(command: Command): boolean {
    if (typeof command.checkCallback === "function") {
      try {
        return command.checkCallback(true) !== false;
      } catch (error) {
        report(command.id, error);
        return false;
      }
    }
    return typeof command.callback === "function";
  }

  function hotkeysFor(id: string): Hotkey[] {
    const user = settings.get().hotkeys;
    if (Object.prototype.hasOwnProperty.call(user, id)) return user[id].map(normalizeHotkey);
    return (commands.get(id)?.hotkeys ?? []).map(normalizeHotkey);
  }

  function effectiveHotkeys(): Map<string, Hotkey[]> {
    return new Map([...commands.keys()].map((id) => [id, hotkeysFor(id)]));
  }

  const registry: CommandRegistry = {
    register(command) {
      if (typeof command.id !== "string" || command.id.trim() === "") throw new Error("A command needs a non-empty id");
      if (typeof command.name !== "string" || command.name.trim() === "") throw new Error(`Command "${command.id}" needs a name`);
      const stored = { ...command };
      commands.set(command.id, stored);
      notify();
      return () => {
        if (commands.get(command.id) !== stored) return;
        commands.delete(command.id);
        notify();
      };
    },
    unregister(id) {
      if (commands.delete(id)) notify();
    },
    get: (id) => commands.get(id),
    list({ includeUnavailable = false } = {}) {
      const all = [...commands.values()];
      return includeUnavailable ? all : all.filter(available);
    },
    isAvailable(id) {
      const command = commands.get(id);
      return command ? available(command) : false;
    },
    async run(id) {
      const command = commands.get(id);
      if (!command) return false;
      try {
        if (typeof command.checkCallback === "function" && command.checkCallback(true) === false) return false;
        if (typeof command.callback === "function") {
          await command.callback();
          return true;
        }
        if (typeof command.checkCallback === "function") return (await command.checkCallback(false)) !== false;
        return false;
      } catch (error) {
        report(id, error);
        return false;
      }
    },
    hotkeysFor,
    effectiveHotkeys,
    reportFailure: report,
    hotkeyConflicts: () => findHotkeyConflicts(effectiveHotkeys(), platform),
    matchEvent(event) {
      for (const command of commands.values()) {
        if (hotkeysFor(command.id).some((hotkey) => hotkeyMatchesEvent(event, hotkey, platform)) && available(command)) return command;
      }
      return undefined;
    },
    subscribe(listener) {
      listeners.add(listener);
      unsubscribeSettings ??= settings.subscribe(() => notify());
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0) {
          unsubscribeSettings?.();
          unsubscribeSettings = null;
        }
      };
    },
  };
  return registry;
}
