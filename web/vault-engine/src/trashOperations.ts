// Handing files and folders to the vault's trash and bringing them back.
import { VaultError, baseName, joinVaultPath, parentPath, sanitizeFileName } from "@corvane/shared-types";
import { existingSpelling, namesByLowerCase } from "./caseTwins";
import type { EngineCore } from "./engineCore";
import { splitName } from "./enginePaths";
import { freeName } from "./fileMutations";
import { dropIndexed } from "./indexUpdates";
import { reconcileOne } from "./reconcile";
import type { TrashEntry } from "./trash";

/** Moves a file or folder into the vault's trash. */
export function trash(core: EngineCore, path: string): Promise<TrashEntry> {
  return core.lock(async () => {
    const checked = core.userPath(path);
    const stat = await core.fs.stat(checked);
    if (stat === null) throw new VaultError("NOT_FOUND", "Not found: " + checked, checked);
    let size = stat.size;
    if (stat.kind === "dir") {
      size = 0;
      for (const entry of await core.fs.list(checked, { recursive: true })) if (entry.kind === "file") size += entry.size;
    }
    const entry = await core.trashStore.put(checked, stat.kind, size);
    const removed = dropIndexed(core, checked);
    const announced = new Set<string>();
    for (const file of [...removed, checked]) {
      if (announced.has(file) || !core.shouldIndex(file)) continue;
      announced.add(file);
      core.events.emit("file-deleted", { path: file, external: false });
    }
    return entry;
  });
}

/** Puts a trashed item back at its place, or beside it under a free name; answers where. */
export function restoreFromTrash(core: EngineCore, id: string): Promise<string> {
  return core.lock(async () => {
    const entry = await core.trashStore.get(id);
    const original = restorablePath(core, entry.originalPath);
    // Into the folder as the disk spells it now, under the original name unless it is taken in any letter case.
    const folder = await existingSpelling(core.fs, parentPath(original));
    const name = baseName(original);
    let target = joinVaultPath(folder, name);
    const taken =
      core.store.files.has(target) ||
      core.store.folders.has(target) ||
      (await namesByLowerCase(core.fs, folder)).has(name.toLowerCase()) ||
      (await core.fs.stat(target)) !== null;
    if (taken) {
      const { stem, ext } = entry.kind === "dir" ? { stem: name, ext: "" } : splitName(name);
      target = await freeName(core, folder, stem, ext);
    }
    await core.trashStore.restoreTo(entry.id, target);
    await reconcileOne(core, target, { external: false });
    if (entry.kind === "dir" && core.shouldIndex(target)) core.events.emit("file-created", { path: target, external: false });
    return target;
  });
}

/**
 * Where a trashed item goes back to. The record may have come from another
 * device or a restored backup: a path the rules refuse or a hidden one puts
 * the item at the vault root under its name.
 */
function restorablePath(core: EngineCore, originalPath: string): string {
  try {
    return core.userPath(originalPath);
  } catch {
    return sanitizeFileName(baseName(originalPath.replace(/\\/g, "/")), "Restored item");
  }
}
