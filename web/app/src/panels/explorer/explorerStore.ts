import { createObservableStore, type ObservableStore } from "@corvane/core";
import { parentPath } from "@corvane/shared-types";
import { DEFAULT_SORT_MODE, type ExplorerSortMode } from "./explorerSortModes";

/** A request to show a path in the explorer; `nonce` grows by one per request. */
export interface RevealTarget {
  readonly path: string;
  readonly nonce: number;
  /** False when the tree is not to take the keyboard focus. */
  readonly focus?: boolean;
}

/** The explorer state shared by every explorer tab of the page. */
export interface ExplorerState {
  /** The expanded folders. */
  readonly expanded: ReadonlySet<string>;
  readonly sortMode: ExplorerSortMode;
  readonly showAttachments: boolean;
  readonly filter: string;
  readonly filterOpen: boolean;
  readonly revealTarget: RevealTarget | null;
  /** The path whose row shows the rename box. */
  readonly renaming: string | null;
}

/** The explorer store: its state and the changes the explorer makes to it. */
export interface ExplorerStore extends Pick<ObservableStore<ExplorerState>, "getState" | "subscribe"> {
  /** Flips a folder, or sets it to `open`; nothing when it is already so. */
  toggle(path: string, open?: boolean): void;
  collapseAll(): void;
  /** Expands the folders; nothing when all are expanded already. */
  expandPaths(paths: Iterable<string>): void;
  setSortMode(mode: ExplorerSortMode): void;
  setShowAttachments(flag: boolean): void;
  setFilter(text: string): void;
  /** Opens or closes the filter box; closing also clears the filter. */
  setFilterOpen(flag: boolean): void;
  /** Expands every ancestor of `path`, clears the filter and asks the explorer to show the row (and focus the tree unless `focus` is false). */
  reveal(path: string, options?: { focus?: boolean }): void;
  startRename(path: string | null): void;
  /** Back to the defaults (a vault was opened). */
  reset(): void;
  /** Replaces the stored fields as a loaded file says. */
  load(patch: Pick<ExplorerState, "expanded" | "sortMode" | "showAttachments">): void;
}

function defaults(): ExplorerState {
  return {
    expanded: new Set(),
    sortMode: DEFAULT_SORT_MODE,
    showAttachments: true,
    filter: "",
    filterOpen: false,
    revealTarget: null,
    renaming: null,
  };
}

/** The folders above `path`, outermost first (not the root). */
export function ancestorFolders(path: string): string[] {
  const folders: string[] = [];
  for (let folder = parentPath(path); folder !== ""; folder = parentPath(folder)) folders.push(folder);
  return folders.reverse();
}

/** Creates an explorer store (the page has one, `explorerStore`). */
export function createExplorerStore(): ExplorerStore {
  const store = createObservableStore<ExplorerState>(defaults());
  const update = (change: (state: ExplorerState) => ExplorerState) => store.setState(change);
  let nonce = 0;

  const withExpanded = (state: ExplorerState, paths: Iterable<string>): ExplorerState => {
    let next: Set<string> | null = null;
    for (const path of paths) {
      if (path === "" || state.expanded.has(path) || next?.has(path)) continue;
      next ??= new Set(state.expanded);
      next.add(path);
    }
    return next ? { ...state, expanded: next } : state;
  };

  return {
    getState: store.getState,
    subscribe: store.subscribe,
    toggle(path, open) {
      update((state) => {
        const isOpen = state.expanded.has(path);
        const wanted = open ?? !isOpen;
        if (wanted === isOpen) return state;
        const expanded = new Set(state.expanded);
        if (wanted) expanded.add(path);
        else expanded.delete(path);
        return { ...state, expanded };
      });
    },
    collapseAll() {
      update((state) => (state.expanded.size === 0 ? state : { ...state, expanded: new Set() }));
    },
    expandPaths(paths) {
      update((state) => withExpanded(state, paths));
    },
    setSortMode(sortMode) {
      update((state) => (state.sortMode === sortMode ? state : { ...state, sortMode }));
    },
    setShowAttachments(showAttachments) {
      update((state) => (state.showAttachments === showAttachments ? state : { ...state, showAttachments }));
    },
    setFilter(filter) {
      update((state) => (state.filter === filter ? state : { ...state, filter }));
    },
    setFilterOpen(filterOpen) {
      update((state) => {
        const filter = filterOpen ? state.filter : "";
        return state.filterOpen === filterOpen && state.filter === filter ? state : { ...state, filterOpen, filter };
      });
    },
    reveal(path, options) {
      nonce += 1;
      const target = { path, nonce, focus: options?.focus ?? true };
      update((state) => ({ ...withExpanded(state, ancestorFolders(path)), filter: "", revealTarget: target }));
    },
    startRename(renaming) {
      update((state) => (state.renaming === renaming ? state : { ...state, renaming }));
    },
    reset() {
      store.setState(defaults());
    },
    load({ expanded, sortMode, showAttachments }) {
      update((state) => ({ ...state, expanded, sortMode, showAttachments }));
    },
  };
}

/** The page's one explorer store, shared by all explorer tabs. */
export const explorerStore: ExplorerStore = createExplorerStore();
