import { createContext, useCallback, useContext, useSyncExternalStore, type ReactNode } from "react";
import type { Settings } from "@corvane/core";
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
