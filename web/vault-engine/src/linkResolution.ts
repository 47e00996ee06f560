import {
  baseName,
  fileCategory,
  parentPath,
  resolveRelativePath,
  sanitizeFileName,
} from "@corvane/shared-types";
import type { LinkFormat, VaultConfig } from "./vaultConfig";

/**
 * What link resolution needs of an index: the store itself, or a view of it as
 * it will be after a rename.
 */
export interface LinkLookup {
  /** The indexed path equal to `path` in any letter case (the exact one when indexed). */
  pathCI(path: string): string | undefined;
  /** Paths whose file name, in lower case, is `lowerName`. */
  byBasename(lowerName: string): Iterable<string>;
  /** Note paths carrying the lower-case alias. */
  byAlias(lowerAlias: string): Iterable<string>;
}

/** A resolved link target; `ambiguous` when several candidates tied on the fewest folders. */
export interface TargetResolution {
  path: string;
  ambiguous: boolean;
}

function endsWithMd(text: string): boolean {
  return text.length >= 3 && text.slice(-3).toLowerCase() === ".md";
}

function slashCount(path: string): number {
  let count = 0;
  for (let i = 0; i < path.length; i++) if (path.charCodeAt(i) === 47) count++;
  return count;
}

function sharedFolderDepth(a: string, b: string): number {
  if (a === "" || b === "") return 0;
  const left = a.toLowerCase().split("/");
  const right = b.toLowerCase().split("/");
  let shared = 0;
  while (shared < left.length && shared < right.length && left[shared] === right[shared]) shared++;
  return shared;
}

/**
 * The tie-break among files a link could mean: the exact letter case of the
 * wanted name, then the fewest folders, then the most folders shared with the
 * linking note, then the shorter path, then code-unit order.
 */
export function pickLinkCandidate(
  candidates: Iterable<string>,
  from: string,
  wantedName?: string,
): TargetResolution | null {
  let pool = Array.isArray(candidates) ? (candidates as string[]) : [...candidates];
  if (pool.length === 0) return null;
  if (pool.length === 1) return { path: pool[0], ambiguous: false };
  if (wantedName !== undefined && pool.length > 1) {
    const exact = pool.filter((path) => baseName(path) === wantedName);
    if (exact.length > 0) pool = exact;
  }
  if (pool.length === 1) return { path: pool[0], ambiguous: false };
  const fewest = Math.min(...pool.map(slashCount));
  const kept = pool.filter((path) => slashCount(path) === fewest);
  const fromFolder = parentPath(from);
  const ranked = kept
    .map((path) => ({ path, shared: sharedFolderDepth(parentPath(path), fromFolder) }))
    .sort((a, b) => b.shared - a.shared || a.path.length - b.path.length || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  return { path: ranked[0].path, ambiguous: kept.length > 1 };
}

/** A wikilink text as a path: an exact (any case) path wins, else the files of that name. */
export function lookupWikiPath(index: LinkLookup, from: string, text: string): TargetResolution | null {
  const exact = index.pathCI(text);
  if (exact !== undefined) return { path: exact, ambiguous: false };
  const last = baseName(text);
  let candidates: Iterable<string> = index.byBasename(last.toLowerCase());
  if (text.includes("/")) {
    const suffix = "/" + text.toLowerCase();
    candidates = [...candidates].filter((path) => path.toLowerCase().endsWith(suffix));
  }
  return pickLinkCandidate(candidates, from, last);
}

/** Resolves a wikilink target: by path or file name, then by alias. */
export function resolveWikiTarget(index: LinkLookup, from: string, target: string): TargetResolution | null {
  let text = target.trim();
  if (text.includes("\\")) text = text.replace(/\\/g, "/");
  while (text.startsWith("./")) text = text.slice(2);
  if (text.startsWith("/")) text = text.replace(/^\/+/, "");
  if (text === "") return null;
  const candidates = endsWithMd(text) ? [text] : [text + ".md", text];
  for (const candidate of candidates) {
    const hit = lookupWikiPath(index, from, candidate);
    if (hit) return hit;
  }
  const alias = (endsWithMd(text) ? text.slice(0, -3) : text).toLowerCase();
  return pickLinkCandidate(index.byAlias(alias), from);
}

/**
 * Resolves a link target written in `format` from the note `from`. An empty
 * target is the note itself (a link to one of its own headings).
 */
export function resolveLinkTarget(
  index: LinkLookup,
  from: string,
  target: string,
  format: LinkFormat,
): TargetResolution | null {
  if (target.trim() === "") return { path: from, ambiguous: false };
  if (format === "wikilink") return resolveWikiTarget(index, from, target);
  const text = target.trim().replace(/\\/g, "/");
  const resolved = text.startsWith("/") ? resolveRelativePath("", text) : resolveRelativePath(parentPath(from), text);
  if (resolved !== null && resolved !== "") {
    const candidates = endsWithMd(resolved) ? [resolved] : [resolved + ".md", resolved];
    for (const candidate of candidates) {
      const hit = index.pathCI(candidate);
      if (hit !== undefined) return { path: hit, ambiguous: false };
    }
  }
  if (!text.startsWith(".") && !text.startsWith("/")) return resolveWikiTarget(index, from, target);
  return null;
}

const NON_NOTE_TARGETS: ReadonlySet<string> = new Set(["image", "audio", "video", "pdf", "canvas"]);

/** Where a note for an unresolved link would be created; null when none can be. */
export function createPathForLink(
  config: Pick<VaultConfig, "newNoteLocation" | "newNoteFolder">,
  from: string,
  target: string,
  format: LinkFormat,
): string | null {
  let text = target.trim().replace(/\\/g, "/");
  if (text === "" || NON_NOTE_TARGETS.has(fileCategory(text))) return null;
  if (endsWithMd(text)) text = text.slice(0, -3);
  let folders: string[];
  let name: string;
  if (format === "markdown" && !text.startsWith("/")) {
    const resolved = resolveRelativePath(parentPath(from), text);
    if (resolved === null) return null;
    const segments = resolved === "" ? [] : resolved.split("/");
    name = segments.pop() ?? "";
    folders = segments;
  } else {
    const segments = text.split("/").filter((segment) => segment !== "" && segment !== "." && segment !== "..");
    name = segments.pop() ?? "";
    if (segments.length > 0) folders = segments;
    else if (config.newNoteLocation === "current") folders = parentPath(from) === "" ? [] : parentPath(from).split("/");
    else if (config.newNoteLocation === "folder" && config.newNoteFolder !== "") folders = config.newNoteFolder.split("/");
    else folders = [];
  }
  if (name === "") return null;
  const cleanFolders = folders.map((folder) => sanitizeFileName(folder, "_"));
  const cleanName = sanitizeFileName(name.replace(/[#^|[\]]/g, " "));
  return [...cleanFolders, cleanName + ".md"].join("/");
}

/**
 * The shortest wikilink text that reaches `target` from `from`: the last one,
 * two, … segments of the path (".md" left off), else the whole path.
 */
export function shortestLinkSuffix(index: LinkLookup, target: string, from: string): string {
  const bare = endsWithMd(target) ? target.slice(0, -3) : target;
  const segments = bare.split("/");
  for (let count = 1; count <= segments.length; count++) {
    const candidate = segments.slice(segments.length - count).join("/");
    if (resolveWikiTarget(index, from, candidate)?.path === target) return candidate;
  }
  return bare;
}

const WIKILINK_TEXT = /!?\[\[([^\]|]*)(?:\|([^\]]*))?\]\]/g;
const MARKDOWN_LINK_TEXT = /!?\[([^\]]*)\]\([^)]*\)/g;
const EMPHASIS_MARKS = /[*_~=`]/g;

/** Heading text as links compare it: link texts only, no emphasis marks, single spaces, lower case. */
export function normalizeHeadingText(text: string): string {
  return text
    .normalize("NFC")
    .replace(WIKILINK_TEXT, (_match, target: string, alias: string | undefined) => alias ?? target)
    .replace(MARKDOWN_LINK_TEXT, "$1")
    .replace(EMPHASIS_MARKS, "")
    .replace(/\s+/g, " ")
    .trim()
    .toLowerCase();
}

/**
 * The heading a link's heading subpath names: by normalised text after its last
 * "#", else by slug.
 */
export function findHeading<H extends { text: string; slug: string }>(headings: readonly H[], subpath: string): H | undefined {
  const hash = subpath.lastIndexOf("#");
  const wanted = hash < 0 ? subpath : subpath.slice(hash + 1);
  const normalized = normalizeHeadingText(wanted);
  const byText = headings.find((heading) => normalizeHeadingText(heading.text) === normalized);
  if (byText) return byText;
  const slug = wanted.trim().toLowerCase().replace(/\s+/g, "-");
  return headings.find((heading) => heading.slug === slug);
}

/** The block a link's block subpath names (a leading "^" ignored). */
export function findBlock<B extends { id: string }>(blocks: readonly B[], id: string): B | undefined {
  const wanted = id.startsWith("^") ? id.slice(1) : id;
  return blocks.find((block) => block.id === wanted);
}
