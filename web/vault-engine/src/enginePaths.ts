import { VaultError, checkEngineEntryPath, isHiddenName } from "@corvane/shared-types";

/**
 * Whether a vault path is hidden: its first segment is a hidden name (a leading
 * dot, or node_modules in any case) or any segment begins with a dot. The root
 * is not hidden; the reserved folder and all in it are.
 */
export function isHiddenPath(path: string): boolean {
  if (path === "") return false;
  // Asked of every path of a listing: looked at in place rather than split.
  if (path.charCodeAt(0) === DOT || path.includes("/.")) return true;
  const slash = path.indexOf("/");
  return isHiddenName(slash < 0 ? path : path.slice(0, slash));
}

const DOT = 0x2e;

/** Whether a path is one of the excluded folders or lies under one (letter case counts). */
export function isExcludedPath(path: string, excludedFolders: readonly string[]): boolean {
  for (const folder of excludedFolders) {
    if (path === folder || path.startsWith(folder + "/")) return true;
  }
  return false;
}

/** Whether a path enters the index: neither hidden nor excluded. */
export function shouldIndexPath(path: string, excludedFolders: readonly string[]): boolean {
  return !isHiddenPath(path) && !isExcludedPath(path, excludedFolders);
}

/**
 * The gate for every path a caller hands to an engine operation on a file or
 * folder: the engine's path rules, the root refused, hidden places refused.
 * Excluded folders pass: they are only kept out of the index.
 */
export function checkUserPath(path: unknown): string {
  const normalized = checkEngineEntryPath(path);
  if (isHiddenPath(normalized)) {
    throw new VaultError("INVALID_PATH", "This location is reserved or hidden", path as string);
  }
  return normalized;
}

/** A name holding one of these cannot be linked to. */
export const UNLINKABLE_NAME = /[#^|[\]]/;
/** Every character that keeps a name from being linked to. */
export const UNLINKABLE_CHARACTERS = /[#^|[\]]/g;

/** A file name's stem and its extension as written (no dot; empty when none). */
export function splitName(name: string): { stem: string; ext: string } {
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? { stem: name, ext: "" } : { stem: name.slice(0, dot), ext: name.slice(dot + 1) };
}
