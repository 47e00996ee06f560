import { hashPath } from "@corvane/shared-types";
import type { ParsedNote } from "@corvane/markdown";
import type { IndexedNote, NoteRecord } from "./indexRecords";

/** The cache file format's version. */
export const INDEX_CACHE_VERSION = 1;

/**
 * The cache is kept below the native text read limit (64 MiB), so that a cache
 * written for a large vault can always be read back; notes that do not fit are
 * left out and simply read from their files at the next opening.
 */
export const INDEX_CACHE_MAX_BYTES = 64 * 1024 * 1024 - 64 * 1024;

/** The note whose parse result fingerprints the parser: any change to its output invalidates every cache. */
export const FINGERPRINT_PROBE =
  ["---", "title: T", "tags: [a]", "aliases: [b]", "---", "# H", "[[x#h|y]] ![[i.png|10]] [m](n.md#h) #t/u", "- [ ] task", "^blk"]
    .map((line) => line + "\n")
    .join("");

/** The fingerprint of a parser: "1:" and the hash of its result for the probe note. */
export function parserFingerprint(parse: (text: string, path: string) => ParsedNote): string {
  return "1:" + hashPath(JSON.stringify(parse(FINGERPRINT_PROBE, "fingerprint.md")));
}

/** One note as the cache keeps it. */
export interface IndexCacheEntry {
  s: number;
  m: number;
  r: NoteRecord;
  c: string;
  bs: number;
  bl: number;
}

/** Why a cache text gave no entries: nothing wrong (another version), or a damaged file. */
export type IndexCacheRead =
  | { kind: "entries"; entries: Map<string, IndexCacheEntry> }
  | { kind: "ignored" }
  | { kind: "corrupt" };

/** Frontmatter dates survive the JSON round trip under this key. */
const DATE_KEY = "\u0000date";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isValidEntry(value: unknown): value is IndexCacheEntry {
  if (!isObject(value)) return false;
  const { s, m, bs, bl, c, r } = value;
  if (typeof s !== "number" || typeof m !== "number" || typeof bs !== "number" || typeof bl !== "number") return false;
  if (typeof c !== "string" || !isObject(r)) return false;
  return typeof r.path === "string" && Array.isArray(r.links) && Array.isArray(r.headings) && Array.isArray(r.tags);
}

/** Frontmatter mappings come back as null-prototype objects, dates as dates: as the parser made them. */
function reviveData(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(reviveData);
  if (isObject(value)) {
    const keys = Object.keys(value);
    if (keys.length === 1 && keys[0] === DATE_KEY && typeof value[DATE_KEY] === "string") return new Date(value[DATE_KEY]);
    const safe: Record<string, unknown> = Object.create(null);
    for (const key of keys) safe[key] = reviveData(value[key]);
    return safe;
  }
  return value;
}

/** Reads a cache text made for `fingerprint`; the valid entries by path (a later duplicate wins). */
export function readIndexCache(text: string, fingerprint: string): IndexCacheRead {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { kind: "corrupt" };
  }
  if (!isObject(parsed) || parsed.version !== INDEX_CACHE_VERSION || parsed.fingerprint !== fingerprint) {
    return { kind: "ignored" };
  }
  if (!Array.isArray(parsed.notes)) return { kind: "ignored" };
  const entries = new Map<string, IndexCacheEntry>();
  for (const entry of parsed.notes) {
    if (!isValidEntry(entry)) continue;
    const frontmatter = isObject(entry.r.frontmatter) ? reviveData(entry.r.frontmatter) : Object.create(null);
    entry.r.frontmatter = frontmatter as Record<string, unknown>;
    entries.set(entry.r.path, entry);
  }
  return { kind: "entries", entries };
}

function utf8Length(text: string): number {
  let bytes = text.length;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0x80) bytes += unit >= 0x800 && (unit < 0xd800 || unit > 0xdfff) ? 2 : 1;
  }
  return bytes;
}

function entryReplacer(this: unknown, key: string, value: unknown): unknown {
  const original = (this as Record<string, unknown>)[key];
  return original instanceof Date ? { [DATE_KEY]: original.toISOString() } : value;
}

/**
 * The cache text for the store's notes (compact JSON), within `maxBytes` of
 * UTF-8: notes that would not fit are left out.
 */
export function writeIndexCache(
  notes: Iterable<IndexedNote>,
  fingerprint: string,
  maxBytes = INDEX_CACHE_MAX_BYTES,
): { text: string; written: number; skipped: number } {
  const head = `{"version":${INDEX_CACHE_VERSION},"fingerprint":${JSON.stringify(fingerprint)},"notes":[`;
  const tail = "]}";
  let budget = maxBytes - utf8Length(head) - utf8Length(tail);
  const parts: string[] = [];
  let skipped = 0;
  for (const note of notes) {
    const entry = {
      s: note.record.size,
      m: note.record.mtimeMs,
      r: note.record,
      c: note.content,
      bs: note.bodyStart,
      bl: note.bodyStartLine,
    };
    const text = JSON.stringify(entry, entryReplacer);
    const cost = utf8Length(text) + (parts.length > 0 ? 1 : 0);
    if (cost > budget) {
      skipped++;
      continue;
    }
    budget -= cost;
    parts.push(text);
  }
  return { text: head + parts.join(",") + tail, written: parts.length, skipped };
}
