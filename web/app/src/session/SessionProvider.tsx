import type { ReactNode } from "react";
import { SessionReactContext, type Session } from "./sessionContext";

export { useCommandsVersion, useSession, useSessionContext, useSettingsSelector } from "./sessionContext";

/** Gives the views below it the open session. */
export function SessionProvider({ session, children }: { session: Session; children?: ReactNode }) {
  return <SessionReactContext.Provider value={session}>{children}</SessionReactContext.Provider>;
}
