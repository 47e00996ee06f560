import { useCallback, useRef, useSyncExternalStore } from "react";
import type { SessionContext } from "../session/sessionContext";
import { useVaultVersion } from "./useVaultVersion";

/** Options of `useActiveFile`. */
export interface ActiveFileOptions {
  /** Keep the last file while a view without a file is active (default true). */
  sticky?: boolean;
}

/**
 * The active file's path, or null: it follows the workspace and the
 * "active-file-changed" event, and names only a file the index still holds.
 */
export function useActiveFile(ctx: Pick<SessionContext, "vault" | "workspace" | "events">, { sticky = true }: ActiveFileOptions = {}): string | null {
  const { workspace, events, vault } = ctx;
  useVaultVersion(ctx);
  const subscribe = useCallback(
    (listener: () => void) => {
      const offWorkspace = workspace.subscribe(listener);
      const offEvent = events.on("active-file-changed", listener);
      return () => {
        offWorkspace();
        offEvent();
      };
    },
    [workspace, events],
  );
  const snapshot = useCallback(() => workspace.activeFile(), [workspace]);
  const current = useSyncExternalStore(subscribe, snapshot);
  const last = useRef<{ workspace: unknown; path: string | null }>({ workspace, path: null });
  if (last.current.workspace !== workspace) last.current = { workspace, path: null };
  if (current !== null || !sticky) last.current.path = current;
  const path = last.current.path;
  return path !== null && vault.getEntry(path) ? path : null;
}
