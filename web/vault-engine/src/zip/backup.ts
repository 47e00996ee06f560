import { VaultError, checkEnginePath, parentPath, type FileEntry } from "@corvane/shared-types";
import type { ArchiveEngine, BackupResult } from "./archiveEngine";
import { buildZip } from "./zipWriter";
import { resolveZipLimits, type ZipLimits } from "./zipLimits";

/** Options of `createBackup`. */
export interface BackupOptions {
  /** Include the reserved folder (settings, snapshots, trash), never its index cache or backups. */
  includeCorvaneData?: boolean;
}

const RESERVED_FOLDER = ".corvane";
const INDEX_CACHE_PATH = ".corvane/index-cache.json";
const BACKUPS_PREFIX = ".corvane/backups";
/** Tools' own folders that never belong in a backup. */
const FOREIGN_TOP_FOLDERS: ReadonlySet<string> = new Set([".git", "node_modules", ".stfolder"]);

function firstSegment(path: string): string {
  const slash = path.indexOf("/");
  return slash < 0 ? path : path.slice(0, slash);
}

/** Whether a listed path belongs in a backup. */
export function isBackedUp(path: string, includeCorvaneData: boolean): boolean {
  const first = firstSegment(path);
  if (FOREIGN_TOP_FOLDERS.has(first)) return false;
  if (first !== RESERVED_FOLDER) return true;
  return includeCorvaneData && path !== INDEX_CACHE_PATH && !path.startsWith(BACKUPS_PREFIX);
}

/** The listed folders that no listed entry lies in. */
export function emptyFoldersOf(entries: readonly FileEntry[]): string[] {
  const parents = new Set(entries.map((entry) => parentPath(entry.path)));
  return entries.filter((entry) => entry.kind === "dir" && !parents.has(entry.path)).map((entry) => entry.path);
}

function notCreated(reason: string, path?: string): VaultError {
  return new VaultError("UNSUPPORTED", "Backup not created: " + reason, path);
}

/**
 * Refuses, before anything is read, a backup that its own restore would refuse:
 * too many entries, a file or a total over the limits, a name the vault rules
 * refuse, or two paths differing only in letter case.
 */
function checkRestorable(files: readonly FileEntry[], emptyDirs: readonly string[], limits: ZipLimits): void {
  const entryCount = files.length + emptyDirs.length;
  if (entryCount > limits.maxEntries) {
    throw notCreated(`the vault holds ${entryCount} files and empty folders, more than a restore accepts (limit ${limits.maxEntries}).`);
  }
  const seen = new Map<string, string>();
  let totalBytes = 0;
  for (const entry of [...files, ...emptyDirs.map((path) => ({ path, size: 0 }))]) {
    try {
      checkEnginePath(entry.path);
    } catch {
      throw notCreated(`"${entry.path}" has a name that a restore would refuse; rename it and try again.`, entry.path);
    }
    const folded = entry.path.toLowerCase();
    const earlier = seen.get(folded);
    if (earlier !== undefined) {
      throw notCreated(`"${earlier}" and "${entry.path}" differ only in letter case, which a restore refuses; rename one and try again.`, entry.path);
    }
    seen.set(folded, entry.path);
    if (entry.size > limits.maxEntryBytes) {
      throw notCreated(`"${entry.path}" is ${entry.size} bytes, larger than a restore accepts (limit ${limits.maxEntryBytes} bytes).`, entry.path);
    }
    totalBytes += entry.size;
  }
  if (totalBytes > limits.maxTotalBytes) {
    throw notCreated(`the files total ${totalBytes} bytes, more than a restore accepts (limit ${limits.maxTotalBytes} bytes).`);
  }
}

/**
 * Builds the backup archive of the whole vault: every file and empty folder
 * outside tools' own folders, the reserved folder only on request (and never its
 * index cache or earlier backups).
 */
export async function collectBackup(engine: ArchiveEngine, options: BackupOptions = {}): Promise<BackupResult> {
  const includeCorvaneData = options.includeCorvaneData === true;
  const limits = resolveZipLimits(engine.zipLimits);
  const listed = (await engine.fs.list("", { recursive: true })).filter((entry) =>
    isBackedUp(entry.path, includeCorvaneData),
  );
  const files = listed.filter((entry) => entry.kind === "file");
  const emptyDirs = emptyFoldersOf(listed);
  checkRestorable(files, emptyDirs, limits);
  // Each file is read as the archive gets to it, so the backup never holds the whole vault.
  let totalBytes = 0;
  const sources = files.map((entry) => ({
    path: entry.path,
    mtimeMs: entry.mtimeMs,
    read: async () => {
      const bytes = await engine.fs.readBytes(entry.path);
      totalBytes += bytes.length;
      return bytes;
    },
  }));
  const data = await buildZip(sources, emptyDirs, { limits });
  return { data, fileCount: sources.length, totalBytes, createdAt: engine.now() };
}

/** The engine's `createBackup`: `collectBackup` under the lock, so no save interleaves. */
export function createBackup(engine: ArchiveEngine, options: BackupOptions = {}): Promise<BackupResult> {
  return engine.lock(() => collectBackup(engine, options));
}
