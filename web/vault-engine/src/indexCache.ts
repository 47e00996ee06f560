import { hashPath } from "@corvane/shared-types";
import type { BlockInfo, HeadingInfo, LinkSize, LinkSubpath, NoteLink, ParsedNote } from "@corvane/markdown";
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

/** One note as the cache keeps it: `c` is missing when the text did not fit (the note is then read, not parsed). */
export interface IndexCacheEntry {
  s: number;
  m: number;
  r: NoteRecord;
  c: string;
  bs: number;
  bl: number;
}

/**
 * A cached note without its text. Links whose source text is the note's own
 * text between their offsets (`cut`, by index) get it when the text is read:
 * `withCachedText`.
 */
export type IndexCacheRecord = Omit<IndexCacheEntry, "c"> & { cut?: number[] };

/** The record of a note cached without its text, completed with the text just read. */
export function withCachedText(cached: IndexCacheRecord, content: string): NoteRecord {
  if (!cached.cut || cached.cut.length === 0) return cached.r;
  const links = cached.r.links.slice();
  for (const index of cached.cut) {
    const link = links[index];
    links[index] = { ...link, raw: content.slice(link.start, link.end) };
  }
  return { ...cached.r, links };
}

/** Why a cache text gave no entries: nothing wrong (another version), or a damaged file. */
export type IndexCacheRead =
  | { kind: "entries"; entries: Map<string, IndexCacheEntry>; records: Map<string, IndexCacheRecord> }
  | { kind: "ignored" }
  | { kind: "corrupt" };

/** Frontmatter dates survive the JSON round trip under this key. */
const DATE_KEY = "\u0000date";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isValidEntry(value: unknown): value is IndexCacheRecord & { c?: unknown } {
  if (!isObject(value)) return false;
  const { s, m, bs, bl, r } = value;
  if (typeof s !== "number" || typeof m !== "number" || typeof bs !== "number" || typeof bl !== "number") return false;
  if (!isObject(r)) return false;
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

// Records are written compactly: a link, heading or block is a list of its
// values rather than an object repeating every key, a link's source text is
// left out when it is the note's own text between its offsets, and the file
// fields that the listing gives afresh at every opening are not written. A
// cache written with whole objects still reads.

const LINK_MARKDOWN = 1;
const LINK_EMBED = 2;
const LINK_EXTERNAL = 4;

function encodeLink(link: NoteLink, content: string): unknown[] {
  let flags = 0;
  if (link.kind === "markdown") flags |= LINK_MARKDOWN;
  if (link.embed) flags |= LINK_EMBED;
  if (link.external) flags |= LINK_EXTERNAL;
  const raw = content.slice(link.start, link.end) === link.raw ? null : link.raw;
  const values: unknown[] = [flags, link.line, link.start, link.end, link.target, link.subpath ?? null, link.alias ?? null, link.size ?? null, raw];
  while (values.length > 5 && values[values.length - 1] === null) values.pop();
  return values;
}

function isSubpath(value: unknown): value is LinkSubpath {
  if (!isObject(value)) return false;
  const keys = Object.keys(value);
  return keys.length === 1 && ((keys[0] === "heading" && typeof value.heading === "string") || (keys[0] === "block" && typeof value.block === "string"));
}

function isSize(value: unknown): value is LinkSize {
  return isObject(value) && typeof value.width === "number" && (value.height === undefined || typeof value.height === "number");
}

/** A link from its cached form (a list, or a whole object as older caches hold), or null when damaged. */
function decodeLink(value: unknown, content: string | null, index: number, cut: number[] | null): NoteLink | null {
  if (!Array.isArray(value)) {
    return isObject(value) && typeof value.target === "string" && typeof value.raw === "string" ? (value as unknown as NoteLink) : null;
  }
  const [flags, line, start, end, target, subpath = null, alias = null, size = null, raw = null] = value;
  if (typeof flags !== "number" || typeof line !== "number" || typeof start !== "number" || typeof end !== "number") return null;
  if (typeof target !== "string" || (raw !== null && typeof raw !== "string")) return null;
  if (subpath !== null && !isSubpath(subpath)) return null;
  if ((alias !== null && typeof alias !== "string") || (size !== null && !isSize(size))) return null;
  let text = raw;
  if (text === null) {
    // Without the note's text here, `withCachedText` cuts it later.
    if (content === null) cut?.push(index);
    text = content === null ? "" : content.slice(start, end);
  }
  const link: NoteLink = {
    kind: flags & LINK_MARKDOWN ? "markdown" : "wikilink",
    embed: (flags & LINK_EMBED) !== 0,
    raw: text,
    target,
    external: (flags & LINK_EXTERNAL) !== 0,
    line,
    start,
    end,
  };
  if (subpath !== null) link.subpath = subpath;
  if (size !== null) link.size = size;
  if (alias !== null) link.alias = alias;
  return link;
}

function decodeHeading(value: unknown): HeadingInfo | null {
  if (!Array.isArray(value)) return isObject(value) && typeof value.text === "string" ? (value as unknown as HeadingInfo) : null;
  const [level, text, line, slug] = value;
  if (typeof level !== "number" || typeof text !== "string" || typeof line !== "number" || typeof slug !== "string") return null;
  return { level, text, line, slug };
}

function decodeBlock(value: unknown): BlockInfo | null {
  if (!Array.isArray(value)) return isObject(value) && typeof value.id === "string" ? (value as unknown as BlockInfo) : null;
  const [id, line, text] = value;
  if (typeof id !== "string" || typeof line !== "number" || typeof text !== "string") return null;
  return { id, line, text };
}

function decodeList<T>(value: unknown, decode: (item: unknown, index: number) => T | null): T[] | null {
  if (!Array.isArray(value)) return null;
  const out: T[] = new Array(value.length);
  for (let i = 0; i < value.length; i++) {
    const item = decode(value[i], i);
    if (item === null) return null;
    out[i] = item;
  }
  return out;
}

function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((item) => typeof item === "string");
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" ? value : fallback;
}

/**
 * The note record of a cached `r` (compact or whole), or null when damaged. The
 * file fields are placeholders here: the engine lays the listing's over them.
 */
function decodeRecord(r: Record<string, unknown>, content: string | null, cut: number[] | null): NoteRecord | null {
  const links = decodeList(r.links, (item, index) => decodeLink(item, content, index, cut));
  const headings = decodeList(r.headings, decodeHeading);
  const blocks = r.blocks === undefined ? [] : decodeList(r.blocks, decodeBlock);
  const aliases = r.aliases === undefined ? [] : r.aliases;
  if (links === null || headings === null || blocks === null || !isTextList(r.tags) || !isTextList(aliases)) return null;
  const counts = Array.isArray(r.n) ? r.n : [r.taskTotal, r.taskDone, r.wordCount, r.charCount];
  const path = r.path as string;
  return {
    path,
    name: typeof r.name === "string" ? r.name : "",
    stem: typeof r.stem === "string" ? r.stem : "",
    ext: typeof r.ext === "string" ? r.ext : "",
    folder: typeof r.folder === "string" ? r.folder : "",
    category: "note",
    size: numberOr(r.size, 0),
    mtimeMs: numberOr(r.mtimeMs, 0),
    ctimeMs: numberOr(r.ctimeMs, 0),
    title: typeof r.title === "string" ? r.title : "",
    aliases,
    tags: r.tags,
    frontmatter: (isObject(r.frontmatter) ? reviveData(r.frontmatter) : Object.create(null)) as Record<string, unknown>,
    links,
    headings,
    blocks,
    taskTotal: numberOr(counts[0], 0),
    taskDone: numberOr(counts[1], 0),
    wordCount: numberOr(counts[2], 0),
    charCount: numberOr(counts[3], 0),
    createdMs: numberOr(r.createdMs, 0),
  };
}

/**
 * Reads a cache text made for `fingerprint`: the valid entries by path (a later
 * duplicate wins), and apart from them the notes cached without their text.
 */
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
  const records = new Map<string, IndexCacheRecord>();
  for (const entry of parsed.notes) {
    if (!isValidEntry(entry)) continue;
    const content = typeof entry.c === "string" ? entry.c : null;
    if (content === null && entry.c !== undefined) continue;
    const cut: number[] | null = content === null ? [] : null;
    const record = decodeRecord(entry.r as unknown as Record<string, unknown>, content, cut);
    if (record === null) continue;
    const path = record.path;
    entries.delete(path);
    records.delete(path);
    if (content === null) records.set(path, { s: entry.s, m: entry.m, r: record, bs: entry.bs, bl: entry.bl, cut: cut! });
    else entries.set(path, { s: entry.s, m: entry.m, r: record, c: content, bs: entry.bs, bl: entry.bl });
  }
  return { kind: "entries", entries, records };
}

function utf8Length(text: string): number {
  let bytes = text.length;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0x80) bytes += unit >= 0x800 && (unit < 0xd800 || unit > 0xdfff) ? 2 : 1;
  }
  return bytes;
}

function dataReplacer(this: unknown, key: string, value: unknown): unknown {
  const original = (this as Record<string, unknown>)[key];
  return original instanceof Date ? { [DATE_KEY]: original.toISOString() } : value;
}

/** The compact form of a note's record. */
function encodeRecord(record: NoteRecord, content: string): Record<string, unknown> {
  const out: Record<string, unknown> = {
    path: record.path,
    name: record.name,
    category: record.category,
    title: record.title,
    aliases: record.aliases,
    tags: record.tags,
    frontmatter: record.frontmatter,
    links: record.links.map((link) => encodeLink(link, content)),
    headings: record.headings.map((heading) => [heading.level, heading.text, heading.line, heading.slug]),
    blocks: (record.blocks ?? []).map((block) => [block.id, block.line, block.text]),
    n: [record.taskTotal, record.taskDone, record.wordCount, record.charCount],
  };
  return out;
}

/**
 * The cache text for the store's notes (compact JSON), within `maxBytes` of
 * UTF-8. Every note's record goes in first; the texts follow in store order as
 * long as they fit, and a note whose text is left out is read (not parsed) at
 * the next opening. Only when the records alone are too large are whole notes
 * left out. `skipped` counts the notes written without their text or not at all.
 */
export function writeIndexCache(
  notes: Iterable<IndexedNote>,
  fingerprint: string,
  maxBytes = INDEX_CACHE_MAX_BYTES,
): { text: string; written: number; skipped: number } {
  const head = `{"version":${INDEX_CACHE_VERSION},"fingerprint":${JSON.stringify(fingerprint)},"notes":[`;
  const tail = "]}";
  let budget = maxBytes - utf8Length(head) - utf8Length(tail);
  const records: string[] = [];
  const contents: IndexedNote[] = [];
  let skipped = 0;
  for (const note of notes) {
    const entry = { s: note.record.size, m: note.record.mtimeMs, bs: note.bodyStart, bl: note.bodyStartLine, r: encodeRecord(note.record, note.content) };
    // The entry's closing brace is added when its text is (or is not) appended.
    const text = JSON.stringify(entry, dataReplacer).slice(0, -1);
    const cost = utf8Length(text) + 1 + (records.length > 0 ? 1 : 0);
    if (cost > budget) {
      skipped++;
      continue;
    }
    budget -= cost;
    records.push(text);
    contents.push(note);
  }
  const parts: string[] = new Array(records.length);
  for (let i = 0; i < records.length; i++) {
    const content = `,"c":${JSON.stringify(contents[i].content)}`;
    const cost = utf8Length(content);
    if (cost <= budget) {
      budget -= cost;
      parts[i] = records[i] + content + "}";
    } else {
      skipped++;
      parts[i] = records[i] + "}";
    }
  }
  return { text: head + parts.join(",") + tail, written: parts.length, skipped };
}
