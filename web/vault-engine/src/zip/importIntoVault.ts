import {
  VaultError,
  baseName,
  checkEnginePath,
  extName,
  isHiddenName,
  isNotePath,
  isSameOrInside,
  isVaultError,
  joinVaultPath,
  parentPath,
  sanitizeFileName,
  toVaultError,
  type VaultFs,
} from "@corvane/shared-types";
import type { ArchiveEngine, ImportOptions, ImportReport } from "./archiveEngine";
import { archiveSlicer } from "./archiveWork";
import { sanitizeImportPath } from "./sanitizeImportPath";
import { planZipImport } from "./zipImportPlan";

/** One file an import may copy; its bytes are read only when it is copied. */
export interface ImportSourceFile {
  /** The path it gets under the destination (already made valid). */
  path: string;
  /** The path as the source names it. */
  originalPath: string;
  sanitized: boolean;
  read(): Promise<Uint8Array>;
}

/** What an import copies from: files, folders, and what was left out before copying. */
export interface ImportSource {
  files: ImportSourceFile[];
  dirs: string[];
  /** Entries skipped as system clutter. */
  ignoredCount: number;
  /** Files whose names cannot be made valid in a vault. */
  unusable: { path: string; message: string }[];
}

/** The reason recorded for a name made valid. */
export const SANITIZED_REASON = "Name not valid on Windows/Android; adjusted";
/** The reason recorded for a file imported beside an existing one. */
export const CONFLICT_RENAME_REASON = "A file with this name already exists";

/** The error recorded for a source file whose name cannot be made valid. */
const UNUSABLE_NAME_MESSAGE = "The name cannot be made valid in a vault";
/** Progress is reported after this many files (and after the last). */
const PROGRESS_EVERY_FILES = 25;
/** Top-level folders of other tools and of the program itself, never imported (in any letter case). */
const IGNORED_TOP_FOLDERS: ReadonlySet<string> = new Set([".git", ".corvane", ".trash", "node_modules", ".stfolder"]);

function isIgnoredSource(path: string): boolean {
  const segments = path.toLowerCase().split("/");
  return IGNORED_TOP_FOLDERS.has(segments[0]) || segments.includes(".git");
}

function inHiddenFolder(folderSegments: readonly string[]): boolean {
  return folderSegments.some((segment) => segment.startsWith("."));
}

function firstSegmentHidden(path: string): boolean {
  const slash = path.indexOf("/");
  return isHiddenName(slash < 0 ? path : path.slice(0, slash));
}

/** `stem (imported).ext`, then `stem (imported 2).ext`, 3, … : the nth name beside a taken one. */
export function importedName(path: string, attempt: number): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const extension = dot > 0 ? name.slice(dot) : "";
  const suffix = attempt === 1 ? " (imported)" : ` (imported ${attempt})`;
  return joinVaultPath(parentPath(path), stem + suffix + extension);
}

async function existingLowerPaths(fs: VaultFs, destination: string): Promise<Set<string>> {
  const existing = new Set<string>();
  if (destination !== "" && (await fs.stat(destination)) === null) return existing;
  for (const entry of await fs.list(destination, { recursive: true })) existing.add(entry.path.toLowerCase());
  return existing;
}

/**
 * Copies a source into the vault under `destination` without ever replacing a
 * file: tools' folders are ignored, dot-folders skipped unless asked for,
 * existing names skipped or imported beside, every file written with the
 * expectation "absent". Fills in the report's counts, names and warnings.
 */
export async function copyIntoVault(
  engine: ArchiveEngine,
  source: ImportSource,
  destination: string,
  options: ImportOptions,
  report: ImportReport,
): Promise<void> {
  const { fs } = engine;
  const includeHidden = options.includeHiddenFolders === true;
  const rename = options.onConflict === "rename";
  const existing = await existingLowerPaths(fs, destination);
  const isHiddenSource = (path: string, isFolder: boolean) => {
    if (includeHidden) return false;
    const segments = path.split("/");
    return inHiddenFolder(isFolder ? segments : segments.slice(0, -1));
  };

  for (const folder of source.dirs) {
    if (isIgnoredSource(folder) || isHiddenSource(folder, true)) continue;
    const target = joinVaultPath(destination, folder);
    if (firstSegmentHidden(target)) continue;
    try {
      await fs.mkdir(target);
    } catch (error) {
      report.errors.push({ path: folder, message: toVaultError(error, target).message });
    }
  }

  let hiddenSkipped = 0;
  let rootHiddenSkipped = 0;
  let sanitizedCount = 0;
  let failed = source.unusable.length;
  report.errors.push(...source.unusable);
  const total = source.files.length;
  const slicer = archiveSlicer();
  for (let index = 0; index < total; index++) {
    const file = source.files[index];
    await copyOne(file);
    const done = index + 1;
    if (done % PROGRESS_EVERY_FILES === 0 || done === total) engine.events.emit("index-progress", { done, total });
    await slicer.maybeYield();
  }

  async function copyOne(file: ImportSourceFile): Promise<void> {
    if (isHiddenSource(file.path, false)) {
      report.skippedIgnored++;
      hiddenSkipped++;
      return;
    }
    if (isIgnoredSource(file.path)) {
      report.skippedIgnored++;
      return;
    }
    let target = joinVaultPath(destination, file.path);
    if (file.sanitized) {
      report.renamed.push({ from: file.originalPath, to: target, reason: SANITIZED_REASON });
      sanitizedCount++;
    }
    if (firstSegmentHidden(target)) {
      report.skippedIgnored++;
      rootHiddenSkipped++;
      return;
    }
    if (existing.has(target.toLowerCase())) {
      if (!rename) {
        report.skippedExisting++;
        return;
      }
      let attempt = 1;
      while (existing.has(importedName(target, attempt).toLowerCase())) attempt++;
      const renamed = importedName(target, attempt);
      report.renamed.push({ from: target, to: renamed, reason: CONFLICT_RENAME_REASON });
      target = renamed;
    }
    try {
      await fs.writeBytes(target, await file.read(), { expectedMtimeMs: null });
    } catch (error) {
      if (isVaultError(error, "EXISTS")) {
        report.skippedExisting++;
      } else {
        report.errors.push({ path: file.originalPath, message: toVaultError(error, target).message });
        failed++;
      }
      return;
    }
    existing.add(target.toLowerCase());
    report.copied++;
    if (isNotePath(target)) report.notes++;
    else if (extName(target) === "canvas") report.canvases++;
    else if (!inHiddenFolder(target.split("/").slice(0, -1))) report.attachments++;
  }

  if (hiddenSkipped > 0) {
    report.warnings.push(
      `Skipped ${hiddenSkipped} file(s) in hidden folders (names starting with a dot, such as other tools' settings; not needed, the source is never modified).`,
    );
  }
  if (rootHiddenSkipped > 0) {
    report.warnings.push(
      `Skipped ${rootHiddenSkipped} file(s) that would have landed in a hidden top-level folder of the vault root; import into a subfolder to keep them.`,
    );
  }
  if (sanitizedCount > 0) {
    report.warnings.push(`${sanitizedCount} file name(s) contained characters that are not valid on Windows or Android and were adjusted.`);
  }
  if (failed > 0) report.warnings.push(`${failed} file(s) could not be copied; see errors.`);
}

function unresolvedLinksUnder(engine: ArchiveEngine, destination: string): number {
  let count = 0;
  for (const note of engine.allNotes()) {
    if (!isSameOrInside(destination, note.path)) continue;
    for (const { link, resolved } of engine.getOutgoingLinks(note.path)) {
      if (!link.external && link.target !== "" && resolved.path === null) count++;
    }
  }
  return count;
}

/**
 * The import shared by archives and other file systems: the destination checked,
 * the source copied, the destination reconciled quietly, and the report answered.
 */
export async function runImport(
  engine: ArchiveEngine,
  source: ImportSource,
  label: string,
  options: ImportOptions,
  startedAt: number,
): Promise<ImportReport> {
  const destination = checkEnginePath(options.destination ?? "Imported " + sanitizeFileName(label, "vault"));
  if (destination !== "" && engine.isHidden(destination)) {
    throw new VaultError("INVALID_PATH", "Cannot import into a hidden folder", destination);
  }
  const report: ImportReport = {
    startedAt,
    finishedAt: startedAt,
    source: label,
    destination,
    copied: 0,
    skippedExisting: 0,
    skippedIgnored: source.ignoredCount,
    renamed: [],
    warnings: [],
    errors: [],
    notes: 0,
    attachments: 0,
    canvases: 0,
    unresolvedLinks: 0,
  };
  await copyIntoVault(engine, source, destination, options, report);
  await engine.reconcileOne(destination, { external: false, quiet: true });
  report.unresolvedLinks = unresolvedLinksUnder(engine, destination);
  engine.markChanged(destination);
  report.finishedAt = engine.now();
  return report;
}

/** The engine's `importZip`: the archive planned (names made valid), then copied, under the lock. */
export function importZip(
  engine: ArchiveEngine,
  bytes: Uint8Array,
  label: string,
  options: ImportOptions = {},
): Promise<ImportReport> {
  return engine.lock(async () => {
    const startedAt = engine.now();
    const plan = await planZipImport(bytes, engine.zipLimits, true);
    const source: ImportSource = {
      files: plan.files.map((file) => ({
        path: file.path,
        originalPath: file.originalName,
        sanitized: file.sanitized,
        read: async () => file.read(),
      })),
      dirs: plan.dirs,
      ignoredCount: plan.ignored.length,
      unusable: [],
    };
    return runImport(engine, source, label, options, startedAt);
  });
}

/** A source path made valid for the vault, or undefined when it cannot be. */
function validSourcePath(path: string): { path: string; sanitized: boolean } | undefined {
  try {
    return { path: checkEnginePath(path), sanitized: false };
  } catch {
    try {
      const sanitized = checkEnginePath(sanitizeImportPath(path));
      return sanitized === "" ? undefined : { path: sanitized, sanitized: true };
    } catch {
      return undefined;
    }
  }
}

/** The engine's `importFromFs`: another vault back end listed and copied file by file, under the lock. */
export function importFromFs(
  engine: ArchiveEngine,
  other: VaultFs,
  label: string,
  options: ImportOptions = {},
): Promise<ImportReport> {
  return engine.lock(async () => {
    const startedAt = engine.now();
    const entries = await other.list("", { recursive: true });
    const source: ImportSource = { files: [], dirs: [], ignoredCount: 0, unusable: [] };
    for (const entry of entries) {
      const valid = validSourcePath(entry.path);
      if (!valid) {
        if (entry.kind === "file") source.unusable.push({ path: entry.path, message: UNUSABLE_NAME_MESSAGE });
        continue;
      }
      if (entry.kind === "dir") source.dirs.push(valid.path);
      else source.files.push({ ...valid, originalPath: entry.path, read: () => other.readBytes(entry.path) });
    }
    return runImport(engine, source, label, options, startedAt);
  });
}
