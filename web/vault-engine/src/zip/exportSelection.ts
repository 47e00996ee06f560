import { VaultError, checkEnginePath, type FileEntry } from "@corvane/shared-types";
import type { ArchiveEngine } from "./archiveEngine";
import { emptyFoldersOf } from "./backup";
import { buildZip } from "./zipWriter";

/** What to export: some paths, one folder, or (neither) the whole vault. */
export type ExportTarget = { paths: readonly string[] } | { folder: string } | Record<string, never>;

async function entriesOfTarget(engine: ArchiveEngine, target: string): Promise<FileEntry[]> {
  if (target === "") return engine.fs.list("", { recursive: true });
  const entry = await engine.fs.stat(target);
  if (!entry) throw new VaultError("NOT_FOUND", "Not found: " + target, target);
  if (entry.kind === "file") return [entry];
  return [entry, ...(await engine.fs.list(target, { recursive: true }))];
}

/**
 * An archive of the given paths, folder or whole vault, as the files are now:
 * hidden paths are left out; the archive holds the files and the empty folders
 * at their vault paths.
 */
export async function exportSelectionZip(engine: ArchiveEngine, selection: ExportTarget = {}): Promise<Uint8Array> {
  const requested =
    "paths" in selection && Array.isArray(selection.paths)
      ? selection.paths
      : "folder" in selection && typeof selection.folder === "string"
        ? [selection.folder]
        : [""];
  const targets = requested.map((path) => checkEnginePath(path));
  const collected = new Map<string, FileEntry>();
  for (const target of targets) {
    if (target !== "" && engine.isHidden(target)) continue;
    for (const entry of await entriesOfTarget(engine, target)) {
      if (!engine.isHidden(entry.path)) collected.set(entry.path, entry);
    }
  }
  const entries = [...collected.values()];
  const emptyDirs = emptyFoldersOf(entries);
  const files = entries.filter((entry) => entry.kind === "file");
  // Each file is read as the archive gets to it, so the export never holds every file at once.
  const sources = files.map((entry) => ({ path: entry.path, mtimeMs: entry.mtimeMs, read: () => engine.fs.readBytes(entry.path) }));
  return buildZip(sources, emptyDirs, { limits: engine.zipLimits });
}

/** The engine's `exportZip`: no lock, the files are read as they are. */
export function exportZip(engine: ArchiveEngine, selection: ExportTarget = {}): Promise<Uint8Array> {
  return exportSelectionZip(engine, selection);
}
