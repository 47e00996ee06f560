import { VaultError } from "./vaultError";

/** The reserved folder at the vault root that holds the program's own per-vault files. */
export const RESERVED_FOLDER = ".corvane";

/** What a file is, by its lower-case extension. */
export type FileCategory = "note" | "canvas" | "pdf" | "image" | "video" | "audio" | "other";

const CATEGORY_BY_EXTENSION: ReadonlyMap<string, FileCategory> = new Map<string, FileCategory>([
  ["md", "note"],
  ["markdown", "note"],
  ["canvas", "canvas"],
  ["pdf", "pdf"],
  ...["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "avif", "ico"].map((e) => [e, "image"] as [string, FileCategory]),
  ...["mp4", "webm", "ogv", "mov", "mkv"].map((e) => [e, "video"] as [string, FileCategory]),
  ...["mp3", "wav", "ogg", "m4a", "flac", "3gp", "aac"].map((e) => [e, "audio"] as [string, FileCategory]),
]);

const DRIVE_PREFIX = /^[A-Za-z]:/;

/**
 * Normalises a vault path: backslashes become "/", empty and "." segments go;
 * NUL, drive and UNC forms and ".." segments are refused.
 */
export function normalizeVaultPath(path: unknown): string {
  if (typeof path !== "string") throw new VaultError("INVALID_PATH", "Path must be a string");
  if (path.includes("\0")) throw new VaultError("INVALID_PATH", "Path contains NUL", path);
  const slashed = path.replace(/\\/g, "/");
  if (DRIVE_PREFIX.test(slashed)) {
    throw new VaultError("INVALID_PATH", "Absolute (drive) paths are not allowed", path);
  }
  if (slashed.startsWith("//")) throw new VaultError("OUTSIDE_VAULT", "UNC paths are not allowed", path);
  const segments: string[] = [];
  for (const segment of slashed.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") throw new VaultError("OUTSIDE_VAULT", "Path escapes the vault", path);
    segments.push(segment);
  }
  return segments.join("/");
}

/** Joins path parts with "/" (empty parts dropped) and normalises the result. */
export function joinVaultPath(...parts: string[]): string {
  return normalizeVaultPath(parts.filter((part) => part !== "").join("/"));
}

/** The folder holding `path`; the root (empty) at the top level. */
export function parentPath(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? "" : path.slice(0, slash);
}

/** The last segment of `path`. */
export function baseName(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? path : path.slice(slash + 1);
}

/** The lower-case extension of the base name; empty for no dot or a leading-dot-only name. */
export function extName(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? "" : name.slice(dot + 1).toLowerCase();
}

/** The base name without its extension. */
export function stemName(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? name : name.slice(0, dot);
}

/** Whether `path` is `folder` itself or lies below it; every path lies in the root. */
export function isSameOrInside(folder: string, path: string): boolean {
  return folder === "" || path === folder || path.startsWith(folder + "/");
}

/** Moves `path` from under `oldPrefix` to under `newPrefix`. */
export function rebasePath(path: string, oldPrefix: string, newPrefix: string): string {
  if (path === oldPrefix) return newPrefix;
  return joinVaultPath(newPrefix, path.slice(oldPrefix.length + 1));
}

/** Whether a single name is hidden: a leading dot, or node_modules in any case. */
export function isHiddenName(name: string): boolean {
  return name.startsWith(".") || name.toLowerCase() === "node_modules";
}

/** Whether the first segment of `path` is a hidden name. */
export function isHiddenTopLevel(path: string): boolean {
  const slash = path.indexOf("/");
  const first = slash < 0 ? path : path.slice(0, slash);
  return first !== "" && isHiddenName(first);
}

/** The category of a file by its extension. */
export function fileCategory(path: string): FileCategory {
  return CATEGORY_BY_EXTENSION.get(extName(path)) ?? "other";
}

/** Whether `path` names a Markdown note. */
export function isNotePath(path: string): boolean {
  return fileCategory(path) === "note";
}

const NAME_COLLATOR = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

/** Orders names as people read them: digit runs by value, letter case and accents ignored. */
export function comparePathNames(a: string, b: string): number {
  return NAME_COLLATOR.compare(a, b);
}

/** Orders strings by their UTF-16 code units: the fixed order listings and ties use. */
export function compareCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}
