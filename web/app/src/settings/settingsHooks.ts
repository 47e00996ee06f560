import type { Settings } from "@corvane/core";
import type { VaultConfig } from "@corvane/vault-engine";
import { useCallback, useEffect, useReducer, useSyncExternalStore } from "react";
import { useSession } from "../session/SessionProvider";
import { errorText } from "./errorText";

/** A change of one settings section: objects are merged key by key; an undefined entry of a map section (hotkeys, modules) removes it. */
export type SectionPatch<T> = Partial<T> | Readonly<Record<string, unknown>>;

/** One top-level settings key: its current value (re-rendering on change) and a setter writing a patch of that key alone. */
export function useSettingsSection<K extends keyof Settings & string>(key: K): [Settings[K], (patch: SectionPatch<Settings[K]>) => void] {
  const { settings } = useSession();
  const subscribe = useCallback((listener: () => void) => settings.subscribe(listener), [settings]);
  const value = useSyncExternalStore(subscribe, () => settings.get()[key]);
  const set = useCallback((patch: SectionPatch<Settings[K]>) => settings.update({ [key]: patch }), [settings, key]);
  return [value, set];
}

/** The vault's configuration and a setter that writes a patch of it, telling the user when that fails. */
export function useVaultConfig(): [VaultConfig, (patch: Partial<VaultConfig>) => Promise<void>] {
  const { vault, ctx } = useSession();
  const [, rerender] = useReducer((count: number) => count + 1, 0);
  const set = useCallback(
    async (patch: Partial<VaultConfig>) => {
      try {
        await vault.updateConfig(patch);
      } catch (error) {
        ctx.notices.show(`Could not save the setting: ${errorText(error)}`, { kind: "error" });
      }
      rerender();
    },
    [vault, ctx],
  );
  return [vault.config, set];
}

const REVISION_EVENTS = ["index-updated", "file-created", "file-deleted", "file-renamed"] as const;

/** A number that grows whenever the vault's files or index change, so a page re-reads them. */
export function useVaultRevision(): number {
  const { vault } = useSession();
  const [revision, bump] = useReducer((count: number) => count + 1, 0);
  useEffect(() => {
    const stops = REVISION_EVENTS.map((name) => vault.events.on(name, () => bump()));
    return () => {
      for (const stop of stops) stop();
    };
  }, [vault]);
  return revision;
}
