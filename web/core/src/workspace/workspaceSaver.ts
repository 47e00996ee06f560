import type { VaultFs } from "@corvane/shared-types";
import { debounce } from "../debounce";
import { WORKSPACE_FILE, writeVaultJson } from "../platform/vaultJson";
import { serializeWorkspace } from "./workspaceReader";
import type { WorkspaceState } from "./workspaceState";

/** How long layout changes gather before `.corvane/workspace.json` is written. */
export const WORKSPACE_SAVE_DELAY_MS = 600;

/** Writes the layout 600 ms after the last change; `flush` writes at once. */
export interface WorkspaceSaver {
  /** Marks the layout changed and arms the timer. */
  schedule(): void;
  /** Writes now when anything is unsaved (also a layout whose last write failed). */
  flush(): Promise<void>;
}

/**
 * Saves the layout of `getState` to the vault. A failed write is logged and the
 * layout stays marked unsaved, so the next change or flush writes it again.
 */
export function createWorkspaceSaver(fs: VaultFs, getState: () => WorkspaceState): WorkspaceSaver {
  let unsaved = false;
  let writing: Promise<void> = Promise.resolve();
  const write = (): Promise<void> => {
    if (!unsaved) return writing;
    unsaved = false;
    const value = JSON.parse(serializeWorkspace(getState())) as unknown;
    writing = writing.then(() =>
      writeVaultJson(fs, WORKSPACE_FILE, value, (error) => {
        unsaved = true;
        console.warn("[corvane] could not save app data", error);
      }),
    );
    return writing;
  };
  const timer = debounce(() => void write(), WORKSPACE_SAVE_DELAY_MS);
  return {
    schedule() {
      unsaved = true;
      timer();
    },
    async flush() {
      timer.cancel();
      await write();
    },
  };
}
