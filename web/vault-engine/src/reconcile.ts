// Folding outside changes into the index: the watcher's batches are gathered,
// then each path is brought in line with the disk under the lock.
import { isVaultError, type FileEntry, type FsChange } from "@corvane/shared-types";
import { WorkSlicer } from "./concurrency";
import { messageOf, type EngineCore } from "./engineCore";
import { makeIndexedFile } from "./indexRecords";
import { applyContent, dropIndexed } from "./indexUpdates";

/** Options of one reconciliation. */
export interface ReconcileOptions {
  external: boolean;
  quiet?: boolean;
  /** The path's entry when already known; null when it is known to be gone. */
  stat?: FileEntry | null;
}

/** Takes a batch of the watcher's changes; they are reconciled after the debounce. */
export function onFsEvents(core: EngineCore, changes: readonly FsChange[]): void {
  if (!core.openPromise) return;
  for (const change of changes) {
    if (core.shouldIndex(change.path) || (change.oldPath !== undefined && core.shouldIndex(change.oldPath))) {
      core.pendingFs.push(change);
    }
  }
  if (core.opened) scheduleWatch(core);
}

/** (Re)starts the debounce of the pending outside changes. */
export function scheduleWatch(core: EngineCore): void {
  if (core.pendingFs.length === 0) return;
  if (core.watchTimer !== null) clearTimeout(core.watchTimer);
  core.watchTimer = setTimeout(() => {
    core.watchTimer = null;
    core.lock(() => processExternal(core)).catch((error) => {
      core.warn(`Watcher error: ${messageOf(error)}`);
    });
  }, core.watchDebounceMs);
}

async function processExternal(core: EngineCore): Promise<void> {
  const batch = core.pendingFs;
  core.pendingFs = [];
  const handled = new Set<string>();
  for (const change of batch) {
    if (change.kind !== "rename" || change.oldPath === undefined) continue;
    const oldPath = change.oldPath;
    const heldOld = core.store.files.has(oldPath) || core.store.folders.has(oldPath);
    // Dropping the old path forgets its dirty mark; the mark follows the file.
    const dirtyMarks = [...core.dirty].filter((path) => path === oldPath || path.startsWith(oldPath + "/"));
    await reconcileOne(core, oldPath, { external: true, quiet: true });
    await reconcileOne(core, change.path, { external: true, quiet: true });
    handled.add(oldPath);
    handled.add(change.path);
    const heldNew = core.store.files.has(change.path) || core.store.folders.has(change.path);
    if (heldOld && heldNew) {
      for (const path of dirtyMarks) {
        const moved = change.path + path.slice(oldPath.length);
        if (core.store.files.has(moved)) core.dirty.add(moved);
      }
      core.events.emit("file-renamed", { path: change.path, oldPath, external: true });
    }
  }
  for (const change of batch) {
    if (handled.has(change.path)) continue;
    handled.add(change.path);
    await reconcileOne(core, change.path, { external: true });
  }
}

/** Brings one path of the index in line with the disk. */
export async function reconcileOne(core: EngineCore, path: string, options: ReconcileOptions): Promise<void> {
  if (!core.shouldIndex(path)) return;
  let state: FileEntry | null;
  if (options.stat !== undefined) state = options.stat;
  else state = await core.fs.stat(path).catch(() => null);
  if (state === null) {
    dropWithEvents(core, path, options);
    return;
  }
  if (state.kind === "dir") {
    if (core.store.files.has(path)) dropWithEvents(core, path, options);
    await reconcileDir(core, path, options);
    return;
  }
  if (path !== "" && core.store.folders.has(path)) dropWithEvents(core, path, options);
  const known = core.store.files.get(path);
  if (known && known.size === state.size && known.mtimeMs === state.mtimeMs) return;
  const category = makeIndexedFile(path, state).category;
  let text: string | undefined;
  if (category === "note" || category === "canvas") {
    try {
      text = await core.fs.readText(path);
    } catch (error) {
      if (isVaultError(error, "NOT_FOUND")) {
        dropWithEvents(core, path, options);
      } else {
        core.warn(`Could not read ${path}: ${messageOf(error)}`, path);
      }
      return;
    }
  }
  const isNew = applyContent(core, path, text, state);
  if (options.quiet) return;
  if (isNew) core.events.emit("file-created", { path, external: options.external });
  else if (category === "note" && core.dirty.has(path) && options.external) {
    core.events.emit("external-conflict", { path, diskMtimeMs: state.mtimeMs });
  } else core.events.emit("file-modified", { path, external: options.external });
}

function dropWithEvents(core: EngineCore, path: string, options: ReconcileOptions): void {
  const removed = dropIndexed(core, path);
  if (options.quiet) return;
  for (const file of removed) core.events.emit("file-deleted", { path: file, external: options.external });
}

/** Brings a folder and everything under it in line with the disk. */
async function reconcileDir(core: EngineCore, folder: string, options: ReconcileOptions): Promise<void> {
  let listing: FileEntry[];
  try {
    listing = await core.fs.list(folder, { recursive: true });
  } catch {
    dropWithEvents(core, folder, options);
    return;
  }
  const store = core.store;
  if (folder !== "") store.addFolder(folder);
  const listedFiles = new Map<string, FileEntry>();
  const listedFolders = new Set<string>();
  for (const entry of listing) {
    if (!core.shouldIndex(entry.path)) continue;
    if (entry.kind === "dir") {
      listedFolders.add(entry.path);
      store.addFolderChain(entry.path);
    } else listedFiles.set(entry.path, entry);
  }
  const prefix = folder === "" ? "" : folder + "/";
  for (const path of [...store.files.keys()]) {
    if (path.startsWith(prefix) && path !== folder && !listedFiles.has(path)) {
      await reconcileOne(core, path, { ...options, stat: null });
    }
  }
  for (const known of [...store.folders]) {
    if (known.startsWith(prefix) && known !== folder && !listedFolders.has(known)) store.folders.delete(known);
  }
  store.touch();
  const slicer = new WorkSlicer(core.monotonic);
  for (const entry of listedFiles.values()) {
    await reconcileOne(core, entry.path, { ...options, stat: entry });
    await slicer.maybeYield();
  }
}
