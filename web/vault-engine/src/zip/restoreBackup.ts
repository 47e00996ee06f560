import { VaultError, isHiddenName, isVaultError, joinVaultPath, toVaultError } from "@corvane/shared-types";
import type { ArchiveEngine, RestoreMode, RestoreResult } from "./archiveEngine";
import { fileStamp } from "../fileStamp";
import { archiveSlicer } from "./archiveWork";
import { planZipImport } from "./zipImportPlan";

/** Options of `restoreBackup`. */
export interface RestoreOptions {
  mode?: RestoreMode;
}

const RESTORE_MODES: readonly RestoreMode[] = ["subfolder", "overwrite", "skip-existing"];
const RESERVED_FOLDER = ".corvane";
const CONFIG_PATH = ".corvane/config.json";
const INDEX_CACHE_PATH = ".corvane/index-cache.json";
const BACKUPS_FOLDER = ".corvane/backups/";

function firstSegment(path: string): string {
  const slash = path.indexOf("/");
  return slash < 0 ? path : path.slice(0, slash);
}

/** Hidden top-level folders other than the reserved one are never written into the vault root. */
function isKeptOutOfRoot(path: string): boolean {
  const first = firstSegment(path);
  return first !== RESERVED_FOLDER && isHiddenName(first);
}

/**
 * The index cache and earlier backups are never restored. Names compare
 * without letter case: on a disk that ignores case, ".corvane/Index-Cache.json"
 * is the cache itself.
 */
function isNeverRestored(path: string): boolean {
  const lower = path.toLowerCase();
  return lower === INDEX_CACHE_PATH || lower.startsWith(BACKUPS_FOLDER) || lower + "/" === BACKUPS_FOLDER;
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  for (let index = 0; index < a.length; index++) if (a[index] !== b[index]) return false;
  return true;
}

/**
 * Writes one restored file, its content inflated only when it is written or
 * compared; answers whether it was written. A folder in the way,
 * an unreadable file or a failed write is a warning; a file that changed between
 * its check and its replacement stops the restore with CONFLICT.
 */
async function restoreFile(
  engine: ArchiveEngine,
  target: string,
  read: () => Uint8Array,
  mode: RestoreMode,
  warn: (message: string, path?: string) => void,
): Promise<boolean> {
  const { fs } = engine;
  try {
    const existing = await fs.stat(target);
    if (existing?.kind === "dir") {
      warn("Skipped " + target + ": a folder with that name exists", target);
      return false;
    }
    if (!existing) {
      await fs.writeBytes(target, read(), { expectedMtimeMs: null });
      return true;
    }
    if (mode === "skip-existing") return false;
    const current = await fs.readBytes(target);
    const data = read();
    if (sameBytes(current, data)) return false;
    await engine.snapshots.take(target, current, { force: true });
    try {
      await fs.writeBytes(target, data, { expectedMtimeMs: existing.mtimeMs });
    } catch (error) {
      if (isVaultError(error, "CONFLICT")) throw new StopRestore(error);
      throw error;
    }
    return true;
  } catch (error) {
    if (error instanceof StopRestore) throw error.conflict;
    warn("Could not restore " + target + ": " + toVaultError(error, target).message, target);
    return false;
  }
}

/** Carries the conflict that ends a restore past the per-file error handling. */
class StopRestore {
  constructor(readonly conflict: unknown) {}
}

/**
 * Restores a backup archive, checked as a whole first: into a new folder
 * ("subfolder", the default), over the vault ("overwrite": a changed file is
 * snapshotted before it is replaced) or only where nothing is ("skip-existing").
 * The index cache and earlier backups are never restored; restoring the vault
 * settings reloads them.
 */
export async function restoreBackupUnlocked(
  engine: ArchiveEngine,
  bytes: Uint8Array,
  options: RestoreOptions = {},
): Promise<RestoreResult> {
  const mode: RestoreMode = options.mode ?? "subfolder";
  // An unknown mode must never fall through to writing over the vault.
  if (!RESTORE_MODES.includes(mode)) throw new VaultError("UNSUPPORTED", `Unknown restore mode: ${String(mode)}`);
  const plan = await planZipImport(bytes, engine.zipLimits, false);
  const { fs } = engine;
  const warnings: string[] = [];
  const warn = (message: string, path?: string) => {
    warnings.push(message);
    engine.events.emit("warning", path === undefined ? { message } : { message, path });
  };

  const intoRoot = mode !== "subfolder";
  const destination = intoRoot ? "" : await engine.freeName("", "Restored backup " + fileStamp(engine.now()), "");
  if (!intoRoot) await fs.mkdir(destination);

  let hiddenSkipped = 0;
  for (const folder of plan.dirs) {
    if ((intoRoot && isKeptOutOfRoot(folder)) || isNeverRestored(folder)) continue;
    const target = joinVaultPath(destination, folder);
    try {
      if (intoRoot && (await fs.stat(target)) !== null) continue;
      await fs.mkdir(target);
    } catch {
      // A folder that cannot be made is not fatal: files inside it create it or report their own failure.
    }
  }

  let restored = 0;
  let configRestored = false;
  const slicer = archiveSlicer();
  try {
    for (const file of plan.files) {
      await slicer.maybeYield();
      if (isNeverRestored(file.path)) continue;
      if (intoRoot && isKeptOutOfRoot(file.path)) {
        hiddenSkipped++;
        continue;
      }
      const target = joinVaultPath(destination, file.path);
      if (await restoreFile(engine, target, file.read, mode, warn)) {
        restored++;
        if (target.toLowerCase() === CONFIG_PATH) configRestored = true;
      }
    }
    if (hiddenSkipped > 0) {
      warn(
        "Skipped " +
          hiddenSkipped +
          " file(s) in hidden folders: they are never written into the vault root. Restore into a subfolder to get them back.",
      );
    }
  } finally {
    // Files written before a stopping conflict stay, so the index and settings must follow them either way.
    if (configRestored) await engine.loadConfigFiles();
    await engine.reconcileOne(destination, { external: false });
    engine.markCacheDirty();
  }
  return { restored, destination, warnings };
}

/** The engine's `restoreBackup`: `restoreBackupUnlocked` under the lock. */
export function restoreBackup(engine: ArchiveEngine, bytes: Uint8Array, options: RestoreOptions = {}): Promise<RestoreResult> {
  return engine.lock(() => restoreBackupUnlocked(engine, bytes, options));
}
