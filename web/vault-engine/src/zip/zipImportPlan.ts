import { checkEnginePath, normalizeVaultPath } from "@corvane/shared-types";
import { archiveRejected, entryReason } from "./archiveRejected";
import { readZipDirectoryEnd, readZipEntries, type ZipCentralDirEntry, type ZipDirectoryEnd } from "./centralDirectory";
import { dosDateTime } from "./dosDateTime";
import { archiveSlicer } from "./archiveWork";
import { inflateEntry, verifyEntry } from "./inflateEntry";
import { entryExtent } from "./localHeader";
import { sanitizeImportPath } from "./sanitizeImportPath";
import { exceedsRatio, resolveZipLimits, type ZipLimits } from "./zipLimits";

/** One file of an import plan. */
export interface ZipPlanFile {
  /** Where the file goes in the vault (relative to the destination). */
  path: string;
  /** The name as the archive stores it. */
  originalName: string;
  /** Size in bytes, as declared and verified. */
  size: number;
  /**
   * Inflates the content (already verified while planning) into a new buffer.
   * Callers write each file as they read it, so an import holds one file's
   * content at a time, however large the archive's total.
   */
  read(): Uint8Array;
  /** The entry's time, when its DOS date is valid. */
  mtimeMs?: number;
  /** Whether the name had to be adjusted to be valid in a vault. */
  sanitized: boolean;
}

/** What an archive brings into the vault, every entry checked and every file's content verified. */
export interface ZipImportPlan {
  files: ZipPlanFile[];
  /** Folder paths. */
  dirs: string[];
  /** Paths skipped as system clutter. */
  ignored: string[];
}

const ENCRYPTED_FLAG = 0x1;
const METHOD_STORED = 0;
const METHOD_DEFLATED = 8;
const UNIX_OS = 3;
const FILE_TYPE_MASK = 0xf000;
const SYMLINK_TYPE = 0xa000;
const REPARSE_POINT_ATTRIBUTE = 0x400;
const DRIVE_PREFIX = /^[A-Za-z]:/;
const CLUTTER_SEGMENTS: ReadonlySet<string> = new Set(["__macosx", ".ds_store", "thumbs.db", "desktop.ini"]);

function isSymbolicLink(entry: ZipCentralDirEntry): boolean {
  const unixType = (entry.externalAttrs >>> 16) & FILE_TYPE_MASK;
  return (entry.madeByOs === UNIX_OS && unixType === SYMLINK_TYPE) || (entry.externalAttrs & REPARSE_POINT_ATTRIBUTE) !== 0;
}

function isClutter(path: string): boolean {
  return path.split("/").some((segment) => CLUTTER_SEGMENTS.has(segment.toLowerCase()));
}

interface CheckedEntry {
  entry: ZipCentralDirEntry;
  path: string;
  sanitized: boolean;
}

/** The entry's vault path after every name check, or undefined when it is skipped. */
function checkEntryName(
  entry: ZipCentralDirEntry,
  isFolder: boolean,
  sanitize: boolean,
  ignored: string[],
): { path: string; sanitized: boolean } | undefined {
  const raw = entry.name;
  const slashed = raw.replace(/\\/g, "/");
  const refuse = (ending: string) => archiveRejected(entryReason(raw, ending));
  if ((entry.flags & ENCRYPTED_FLAG) !== 0) throw refuse("is encrypted");
  if (slashed.startsWith("/") || DRIVE_PREFIX.test(slashed) || slashed.includes("\0")) {
    throw refuse("has an absolute or invalid path");
  }
  if (slashed.split("/").includes("..")) throw refuse("would escape the destination folder (zip-slip)");
  if (!isFolder && entry.method !== METHOD_STORED && entry.method !== METHOD_DEFLATED) {
    throw refuse("uses an unsupported compression method");
  }
  if (isSymbolicLink(entry)) throw refuse("is a symbolic link");
  let normalized: string;
  try {
    normalized = normalizeVaultPath(slashed);
  } catch {
    throw refuse("has an unsafe path");
  }
  if (normalized === "") return undefined;
  if (isClutter(normalized)) {
    ignored.push(normalized);
    return undefined;
  }
  try {
    return { path: checkEnginePath(normalized), sanitized: false };
  } catch {
    if (!sanitize) throw refuse("has a name that is not valid in a vault");
  }
  try {
    return { path: checkEnginePath(sanitizeImportPath(normalized)), sanitized: true };
  } catch {
    throw refuse("has a name that cannot be made valid");
  }
}

/**
 * Checks a whole archive against the limits and the vault's name rules on its
 * central directory alone, refuses files that share bytes with another or with
 * the directory, then inflates the planned files one at a time and verifies
 * each one's size and checksum without keeping them. Nothing is written; any
 * broken rule refuses the archive with UNSUPPORTED "Archive rejected: <reason>". With `sanitize`, names the vault cannot
 * hold are adjusted instead of refused. Yields to the page between files.
 */
export async function planZipImport(
  bytes: Uint8Array,
  limits?: Partial<ZipLimits> | null,
  sanitize = false,
): Promise<ZipImportPlan> {
  const bounds = resolveZipLimits(limits);
  const end = readZipDirectoryEnd(bytes);
  if (end.entryCount > bounds.maxEntries) {
    throw archiveRejected(`it contains ${end.entryCount} entries (limit ${bounds.maxEntries})`);
  }
  const entries = readZipEntries(bytes, end);

  const ignored: string[] = [];
  const dirs: string[] = [];
  const planned: CheckedEntry[] = [];
  const seen = new Set<string>();
  let totalBytes = 0;
  for (const entry of entries) {
    const isFolder = entry.name.replace(/\\/g, "/").endsWith("/");
    const checked = checkEntryName(entry, isFolder, sanitize, ignored);
    if (!checked) continue;
    const folded = checked.path.toLowerCase();
    if (seen.has(folded)) throw archiveRejected(`it contains the path "${checked.path}" more than once`);
    seen.add(folded);
    if (isFolder) {
      dirs.push(checked.path);
      continue;
    }
    if (entry.uncompSize > bounds.maxEntryBytes) {
      throw archiveRejected(entryReason(entry.name, `is too large (${entry.uncompSize} bytes)`));
    }
    totalBytes += entry.uncompSize;
    if (totalBytes > bounds.maxTotalBytes) {
      throw archiveRejected(`its uncompressed size exceeds ${bounds.maxTotalBytes} bytes`);
    }
    if (exceedsRatio(entry.uncompSize, entry.compSize, bounds)) {
      throw archiveRejected(entryReason(entry.name, "has a suspicious compression ratio (possible zip bomb)"));
    }
    planned.push({ entry, ...checked });
  }

  checkExtents(bytes, end, planned);

  // Every file is inflated once to be verified before the plan is answered, so
  // a broken archive is refused before anything is written; nothing inflated
  // is kept, and writers inflate each file again as they write it.
  const slicer = archiveSlicer();
  const files: ZipPlanFile[] = [];
  for (const { entry, path, sanitized } of planned) {
    verifyEntry(bytes, entry);
    const mtimeMs = dosDateTime(entry.dosTime, entry.dosDate);
    files.push({
      path,
      originalName: entry.name,
      size: entry.uncompSize,
      read: () => inflateEntry(bytes, entry),
      ...(mtimeMs === undefined ? {} : { mtimeMs }),
      sanitized,
    });
    await slicer.maybeYield();
  }
  return { files, dirs, ignored };
}

/**
 * Refuses planned files whose bytes (local header and compressed data) are not
 * in the archive, overlap another planned file's or overlap the central
 * directory. A writer never shares bytes between entries; an archive that does
 * makes a few kilobytes stand for any number of large files.
 */
function checkExtents(bytes: Uint8Array, end: ZipDirectoryEnd, planned: readonly CheckedEntry[]): void {
  const extents = planned.map(({ entry }) => {
    const extent = entryExtent(bytes, entry);
    if (!extent) throw archiveRejected(entryReason(entry.name, "could not be read"));
    if (extent.headerStart < end.directoryOffset + end.directorySize && end.directoryOffset < extent.end) {
      throw archiveRejected(entryReason(entry.name, "overlaps the archive's central directory"));
    }
    return { name: entry.name, start: extent.headerStart, end: extent.end };
  });
  extents.sort((a, b) => a.start - b.start);
  let furthest: { name: string; end: number } | null = null;
  for (const extent of extents) {
    if (furthest && extent.start < furthest.end) {
      throw archiveRejected(`entries "${furthest.name}" and "${extent.name}" overlap (they share compressed data)`);
    }
    if (!furthest || extent.end > furthest.end) furthest = extent;
  }
}
