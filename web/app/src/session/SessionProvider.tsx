import { createContext, useCallback, useContext, useSyncExternalStore, type ReactNode } from "react";
import type { CommandRegistry, Settings } from "@corvane/core";
import type { Session, SessionContext } from "./session";

const SessionReactContext = createContext<Session | null>(null);

/** Gives the views below it the open session. */
export function SessionProvider({ session, children }: { session: Session; children?: ReactNode }) {
  return <SessionReactContext.Provider value={session}>{children}</SessionReactContext.Provider>;
}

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
