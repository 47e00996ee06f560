import { useCallback, useSyncExternalStore } from "react";
import type { Settings } from "../settings/settingsSchema";
import type { SessionContext } from "../session/sessionContext";

/** The session's current settings; the component re-renders on every change. */
export function useSettingsValue(ctx: Pick<SessionContext, "settings">): Settings {
  const { settings } = ctx;
  const subscribe = useCallback((listener: () => void) => settings.subscribe(listener), [settings]);
  return useSyncExternalStore(subscribe, () => settings.get());
}
