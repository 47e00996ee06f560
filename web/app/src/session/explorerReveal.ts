import { openInSidebar, uiStore, type WorkspaceStore } from "@corvane/core";
import type { VaultEngine } from "@corvane/vault-engine";
import { explorerStore } from "../panels/explorer/explorerStore";

/** What showing a path in the file explorer needs. */
export interface ExplorerRevealDeps {
  readonly workspace: WorkspaceStore;
  readonly vault: Pick<VaultEngine, "getEntry" | "allFolders">;
}

/** Whether a segment of the path is hidden from the explorer (the reserved folder among them). */
function isHiddenPath(path: string): boolean {
  return path.split("/").some((segment) => segment.startsWith("."));
}

/**
 * Makes a "reveal in file explorer" function: the left sidebar shows its Files
 * tab (the left drawer on the phone) and the explorer expands the path's
 * folders, scrolls its row into view and focuses it. A path that no longer
 * exists, or that the explorer never draws, only shows the explorer as it is.
 */
export function createExplorerReveal({ workspace, vault }: ExplorerRevealDeps): (path: string) => void {
  return (path) => {
    workspace.update((state) => openInSidebar(state, "left", { type: "file-explorer", state: {} }));
    if (uiStore.getState().mobileLayout) uiStore.setMobileDrawer("left");
    if (path === "" || isHiddenPath(path)) return;
    const exists = vault.getEntry(path) !== undefined || vault.allFolders().includes(path);
    if (exists) explorerStore.reveal(path);
  };
}
