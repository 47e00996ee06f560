import { EXPLORER_FILE, debounce, readVaultJson, writeVaultJson } from "@corvane/core";
import type { VaultFs } from "@corvane/shared-types";
import { explorerStore, type ExplorerState, type ExplorerStore } from "./explorerStore";
import { DEFAULT_SORT_MODE, isExplorerSortMode } from "./explorerSortModes";

/** How long explorer changes gather before `explorer.json` is written. */
export const EXPLORER_SAVE_DELAY_MS = 800;

/** More expanded folders than this in a file is not a state the explorer wrote: the list is ignored. */
export const MAX_STORED_EXPANDED = 50_000;

/** The stored part of the explorer state. */
export type StoredExplorerState = Pick<ExplorerState, "expanded" | "sortMode" | "showAttachments">;

/** A live binding of the explorer store to a vault; calling it unbinds. */
export interface ExplorerStateBinding {
  /** Writes a pending save at once (when loaded) and stops saving. */
  (): Promise<void>;
  /** Writes a pending save at once, when the file was loaded. */
  flush(): Promise<void>;
}

function ownField(value: object, key: string): unknown {
  return Object.prototype.hasOwnProperty.call(value, key) ? (value as Record<string, unknown>)[key] : undefined;
}

/** Reads the stored explorer state from a parsed `explorer.json`; anything unusable reads as the default. */
export function parseExplorerFile(value: unknown): StoredExplorerState {
  const record = typeof value === "object" && value !== null && !Array.isArray(value) ? value : {};
  const list = ownField(record, "expanded");
  const expanded = new Set<string>();
  if (Array.isArray(list) && list.length <= MAX_STORED_EXPANDED) {
    for (const item of list) if (typeof item === "string" && item !== "") expanded.add(item);
  }
  const sortMode = ownField(record, "sortMode");
  const showAttachments = ownField(record, "showAttachments");
  return {
    expanded,
    sortMode: isExplorerSortMode(sortMode) ? sortMode : DEFAULT_SORT_MODE,
    showAttachments: typeof showAttachments === "boolean" ? showAttachments : true,
  };
}

/** The JSON record of `explorer.json`, keys in their stored order. */
export function explorerFileValue(state: StoredExplorerState): { expanded: string[]; sortMode: string; showAttachments: boolean } {
  return { expanded: [...state.expanded], sortMode: state.sortMode, showAttachments: state.showAttachments };
}

/**
 * Binds the explorer store to a vault: resets it, loads `.corvane/explorer.json`
 * (folders expanded meanwhile are kept), then saves the expanded set, sort
 * order and attachments switch 800 ms after the last change. Before the load
 * finishes nothing is saved. A caller that started reading the file earlier
 * (while the vault opens, so that the explorer's first drawing already shows
 * the stored state) passes that read as `fileRead`.
 */
export function bindExplorerState(
  fs: VaultFs,
  store: ExplorerStore = explorerStore,
  delayMs = EXPLORER_SAVE_DELAY_MS,
  fileRead: Promise<unknown> = readVaultJson(fs, EXPLORER_FILE),
): ExplorerStateBinding {
  store.reset();
  let live = true;
  let loaded = false;
  let writes: Promise<void> = Promise.resolve();
  const save = debounce((state: StoredExplorerState) => {
    writes = writes.then(() => writeVaultJson(fs, EXPLORER_FILE, explorerFileValue(state)));
  }, delayMs);

  const unsubscribe = store.subscribe((state, previous) => {
    if (!loaded || !live) return;
    if (state.expanded !== previous.expanded || state.sortMode !== previous.sortMode || state.showAttachments !== previous.showAttachments) {
      save(state);
    }
  });

  void fileRead.then(
    (value) => {
      if (!live) return;
      const stored = parseExplorerFile(value);
      const expanded = new Set(stored.expanded);
      for (const path of store.getState().expanded) expanded.add(path);
      store.load({ ...stored, expanded });
      loaded = true;
    },
    () => {
      if (live) loaded = true;
    },
  );

  const flush = async () => {
    if (loaded) save.flush();
    else save.cancel();
    await writes;
  };
  const binding = (async () => {
    if (!live) return;
    await flush();
    live = false;
    save.cancel();
    unsubscribe();
  }) as ExplorerStateBinding;
  binding.flush = flush;
  return binding;
}
