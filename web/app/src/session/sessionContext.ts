import { createContext, useCallback, useContext, useSyncExternalStore } from "react";
import type { AppPlatform, CommandRegistry, LayoutStore, SessionContext, Settings, SettingsStore, VaultRef, WorkspaceStore } from "@corvane/core";
import type { VaultEngine } from "@corvane/vault-engine";

/** Everything built around one open vault. */
export interface Session {
  readonly ref: VaultRef;
  readonly platform: AppPlatform;
  readonly vault: VaultEngine;
  readonly settings: SettingsStore;
  readonly commands: CommandRegistry;
  readonly workspace: WorkspaceStore;
  readonly layouts: LayoutStore;
  readonly ctx: SessionContext;
  /** Writes what must survive and takes the session apart; called once. */
  dispose(): Promise<void>;
}

/** The React context that `SessionProvider` fills with the open session. */
export const SessionReactContext = createContext<Session | null>(null);

/** The open session; fails outside a `SessionProvider`. */
export function useSession(): Session {
  const session = useContext(SessionReactContext);
  if (!session) throw new Error("useSession must be used inside a SessionProvider");
  return session;
}

/** What commands and views of the session receive. */
export function useSessionContext(): SessionContext {
  return useSession().ctx;
}

/** A value picked from the session's settings; the component re-renders when the settings change. */
export function useSettingsSelector<T>(select: (settings: Settings) => T): T {
  const { settings } = useSession();
  const subscribe = useCallback((onChange: () => void) => settings.subscribe(onChange), [settings]);
  return useSyncExternalStore(subscribe, () => select(settings.get()));
}

// One change counter per registry, kept as long as the registry lives.
const commandVersions = new WeakMap<CommandRegistry, { value: number; listeners: Set<() => void> }>();

function versionOf(registry: CommandRegistry) {
  let entry = commandVersions.get(registry);
  if (!entry) {
    const created = { value: 0, listeners: new Set<() => void>() };
    registry.subscribe(() => {
      created.value += 1;
      for (const listener of [...created.listeners]) listener();
    });
    commandVersions.set(registry, created);
    entry = created;
  }
  return entry;
}

/** A number that grows with every change of the session's commands. */
export function useCommandsVersion(): number {
  const { commands } = useSession();
  const entry = versionOf(commands);
  const subscribe = useCallback(
    (onChange: () => void) => {
      entry.listeners.add(onChange);
      return () => {
        entry.listeners.delete(onChange);
      };
    },
    [entry],
  );
  return useSyncExternalStore(subscribe, () => entry.value);
}
