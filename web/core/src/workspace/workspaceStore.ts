import { createObservableStore } from "../stores/observableStore";
import { closeLeafInLayout, navigateLeaf, openFileInLayout, openViewInLayout, patchLeafState, pushRecentFile, toggleSidebarInLayout, activateLeaf, type OpenFileOptions, type OpenViewOptions } from "./layoutOperations";
import { validateWorkspace } from "./workspaceReader";
import { activeFileOf, defaultWorkspace, leafShowingFile, type Side, type ViewState, type WorkspaceState } from "./workspaceState";

/** A listener of the workspace, given the new state. */
export type WorkspaceListener = (state: WorkspaceState) => void;

/** How a workspace store starts. */
export interface WorkspaceStoreOptions {
  /** Used only when it is a valid layout; else the default layout. */
  initial?: WorkspaceState;
  revealInExplorer?: (path: string) => void;
  /** A view type for a file that must not open in its default view, or nothing. */
  viewForFile?: (path: string) => string | undefined;
}

/** The layout of the open vault and the operations on it. */
export interface WorkspaceStore {
  getState(): WorkspaceState;
  subscribe(listener: WorkspaceListener): () => void;
  /** Takes a valid layout; answers false and changes nothing for an invalid one. */
  setState(state: WorkspaceState): boolean;
  /** Replaces the state by what `fn` makes of it, without validation. */
  update(fn: (state: WorkspaceState) => WorkspaceState): void;
  /** Opens a file; a path the path rules refuse raises their `VaultError` and changes nothing. */
  openFile(path: string, options?: OpenFileOptions): void;
  openView(view: ViewState, options?: OpenViewOptions): string;
  activeFile(): string | null;
  activeLeafId(): string;
  closeLeaf(leafId: string): void;
  setLeafState(leafId: string, patch: Record<string, unknown>): void;
  toggleSidebar(side: Side, collapsed?: boolean): void;
  revealInExplorer(path: string): void;
  goBack(): void;
  goForward(): void;
}

/** Creates the workspace store of an opened vault. */
export function createWorkspaceStore(options: WorkspaceStoreOptions = {}): WorkspaceStore {
  const initial = options.initial && validateWorkspace(options.initial).length === 0 ? options.initial : defaultWorkspace();
  const store = createObservableStore<WorkspaceState>(initial, { listenerError: "[corvane] workspace listener threw" });
  const update = (fn: (state: WorkspaceState) => WorkspaceState) => store.setState(fn);

  function openFile(path: string, openOptions: OpenFileOptions = {}): void {
    const positioned = openOptions.line !== undefined || openOptions.heading !== undefined || openOptions.block !== undefined || openOptions.mode !== undefined;
    const special = positioned ? undefined : options.viewForFile?.(path);
    if (!special) {
      const state = store.getState();
      store.setState(openFileInLayout(state, path, openOptions).state);
      return;
    }
    update((state) => {
      if (!openOptions.newTab && !openOptions.split) {
        const showing = leafShowingFile(state, path);
        if (showing) return openOptions.background ? state : pushRecentFile(activateLeaf(state, showing.id), path);
      }
      const opened = openViewInLayout(state, { type: special, state: { file: path } }, openOptions).state;
      return openOptions.background ? opened : pushRecentFile(opened, path);
    });
  }

  return {
    getState: store.getState,
    subscribe: (listener) => store.subscribe((state) => listener(state)),
    setState(state) {
      if (validateWorkspace(state).length > 0) return false;
      store.setState(state);
      return true;
    },
    update,
    openFile,
    openView(view, openOptions = {}) {
      const result = openViewInLayout(store.getState(), view, openOptions);
      store.setState(result.state);
      return result.leafId;
    },
    activeFile: () => activeFileOf(store.getState()),
    activeLeafId: () => store.getState().activeLeafId,
    closeLeaf: (leafId) => update((state) => closeLeafInLayout(state, leafId)),
    setLeafState: (leafId, patch) => update((state) => patchLeafState(state, leafId, patch)),
    toggleSidebar: (side, collapsed) => update((state) => toggleSidebarInLayout(state, side, collapsed)),
    revealInExplorer: (path) => options.revealInExplorer?.(path),
    goBack: () => update((state) => navigateLeaf(state, state.activeLeafId, -1)),
    goForward: () => update((state) => navigateLeaf(state, state.activeLeafId, 1)),
  };
}
