import { hashPath } from "@corvane/shared-types";
import {
  parseNote,
  slugifyHeading,
  type BlockInfo,
  type HeadingInfo,
  type LinkSize,
  type LinkSubpath,
  type NoteLink,
  type ParsedNote,
} from "@corvane/markdown";
import { CachedText, textOf, type NoteText } from "./cachedText";
import { scanIndexCacheEntries } from "./indexCacheScan";
import { markStep } from "./timingMarks";
import type { IndexedFile, IndexedNote, NoteRecord } from "./indexRecords";

/** The cache file format's version. */
export const INDEX_CACHE_VERSION = 1;

/**
 * The cache is kept below the native byte read limit (512 MiB), the way it is
 * read back, so that a cache written for a large vault can always be read;
 * notes that do not fit are left out and simply read from their files at the
 * next opening. (Under the text read limit of 64 MiB, a vault of 150 MB kept
 * the text of one note in eight, and a warm opening read the rest one by one.)
 */
export const INDEX_CACHE_MAX_BYTES = 512 * 1024 * 1024 - 64 * 1024;

/** The note whose parse result fingerprints the parser: any change to its output invalidates every cache. */
export const FINGERPRINT_PROBE =
  ["---", "title: T", "tags: [a]", "aliases: [b]", "---", "# H", "[[x#h|y]] ![[i.png|10]] [m](n.md#h) #t/u", "- [ ] task", "^blk"]
    .map((line) => line + "\n")
    .join("");

/** The fingerprint of a parser: "1:" and the hash of its result for the probe note. */
export function parserFingerprint(parse: (text: string, path: string) => ParsedNote): string {
  return "1:" + hashPath(JSON.stringify(parse(FINGERPRINT_PROBE, "fingerprint.md")));
}

/**
 * One note as the cache keeps it: `c` is missing when the text did not fit (the
 * note is then read, not parsed). As read, `c` may wait in the cache's text.
 */
export interface IndexCacheEntry {
  s: number;
  m: number;
  r: NoteRecord;
  c: NoteText;
  bs: number;
  bl: number;
  /** The links' resolutions as last written (see `writeIndexCache`), when the cache holds them. */
  x?: number[];
}

/**
 * A note cached without its text: its record is decoded once the text is
 * read (`decodeCachedRecord`), since parts of it are kept as places in the text.
 */
export interface IndexCacheRecord {
  s: number;
  m: number;
  bs: number;
  bl: number;
  /** The record as cached. */
  data: Record<string, unknown>;
  /** The record's lists, when they wait apart from it in the cache's text. */
  lists?: CachedText;
  /** The links' resolutions as last written, when the cache holds them. */
  x?: number[];
}

/** The record of a note cached without its text, given the text just read; null when the cached record is damaged. */
export function decodeCachedRecord(cached: IndexCacheRecord, content: string): NoteRecord | null {
  return decodeRecord(cached.data, content, cached.lists ?? null);
}

/** What a usable cache holds: whole entries, records cached without their text, and the files it was written over. */
export interface LoadedCache {
  entries: Map<string, IndexCacheEntry>;
  records: Map<string, IndexCacheRecord>;
  files: string[] | null;
}

/** Why a cache text gave no entries: nothing wrong (another version), or a damaged file. */
export type IndexCacheRead =
  | {
    kind: "entries";
    entries: Map<string, IndexCacheEntry>;
    records: Map<string, IndexCacheRecord>;
    /** Every indexed file's path when the cache was written, which the notes' `x` lists point into; null when absent. */
    files: string[] | null;
  }
  | { kind: "ignored" }
  | { kind: "corrupt" };

/** Frontmatter dates survive the JSON round trip under this key. */
const DATE_KEY = "\u0000date";
/** Frontmatter numbers JSON cannot hold (NaN and the infinities) survive it under this key, as their text. */
const NUMBER_KEY = "\u0000number";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isValidEntry(
  value: unknown,
  listsApart: boolean,
): value is { s: number; m: number; bs: number; bl: number; r: Record<string, unknown>; c?: unknown; x?: unknown } {
  if (!isObject(value)) return false;
  const { s, m, bs, bl, r } = value;
  if (typeof s !== "number" || typeof m !== "number" || typeof bs !== "number" || typeof bl !== "number") return false;
  if (!isObject(r)) return false;
  if (typeof r.path !== "string" || !Array.isArray(r.tags)) return false;
  return listsApart || typeof r.lists === "string" || (Array.isArray(r.links) && Array.isArray(r.headings));
}

/**
 * Frontmatter mappings come back as null-prototype objects, dates as dates: as
 * the parser made them. Lists are the reader's own, fresh from the cache text:
 * revived in place. Mappings are made anew rather than losing their prototype
 * in place, which in the window's script engine gives every such object a
 * shape of its own.
 */
function reviveData(value: unknown): unknown {
  if (typeof value !== "object" || value === null) return value;
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) {
      const item: unknown = value[i];
      if (typeof item === "object" && item !== null) value[i] = reviveData(item);
    }
    return value;
  }
  const mapping = value as Record<string, unknown>;
  const keys = Object.keys(mapping);
  if (keys.length === 1 && keys[0] === DATE_KEY && typeof mapping[DATE_KEY] === "string") return new Date(mapping[DATE_KEY]);
  if (keys.length === 1 && keys[0] === NUMBER_KEY && typeof mapping[NUMBER_KEY] === "string") return Number(mapping[NUMBER_KEY]);
  const safe: Record<string, unknown> = Object.create(null);
  for (const key of keys) safe[key] = reviveData(mapping[key]);
  return safe;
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
  // A target standing as written in the link's text is kept as its place there.
  const at = raw === null && link.target.length > 0 ? link.raw.indexOf(link.target) : -1;
  const target = at >= 0 ? [at, link.target.length] : link.target;
  const values: unknown[] = [flags, link.line, link.start, link.end, target, link.subpath ?? null, link.alias ?? null, link.size ?? null, raw];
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
function decodeLink(value: unknown, content: string): NoteLink | null {
  if (!Array.isArray(value)) {
    return isObject(value) && typeof value.target === "string" && typeof value.raw === "string" ? (value as unknown as NoteLink) : null;
  }
  const [flags, line, start, end, targetValue, subpath = null, alias = null, size = null, raw = null] = value;
  if (typeof flags !== "number" || typeof line !== "number" || typeof start !== "number" || typeof end !== "number") return null;
  if (raw !== null && typeof raw !== "string") return null;
  if (subpath !== null && !isSubpath(subpath)) return null;
  if ((alias !== null && typeof alias !== "string") || (size !== null && !isSize(size))) return null;
  const text = raw === null ? content.slice(start, end) : raw;
  const target = typeof targetValue === "string" ? targetValue : placeIn(text, targetValue);
  if (target === null) return null;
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

/** A text kept as its place [start, length] in another text; null when the place is not one. */
function placeIn(text: string, place: unknown): string | null {
  if (!Array.isArray(place) || place.length !== 2) return null;
  const [start, length] = place;
  if (!Number.isInteger(start) || !Number.isInteger(length) || start < 0 || length < 0 || start + length > text.length) return null;
  return text.slice(start, start + length);
}

/** A text kept as itself, or as its place in the note's text when it stands there as written. */
function placeOf(text: string, content: string): string | number[] {
  const at = text.length > 0 ? content.indexOf(text) : -1;
  return at >= 0 ? [at, text.length] : text;
}

/** The slug the parser gives a heading that shares its text with no other: left out of the cache. */
function plainSlug(text: string): string {
  return slugifyHeading(text) || "section";
}

function decodeHeading(value: unknown, content: string): HeadingInfo | null {
  if (!Array.isArray(value)) return isObject(value) && typeof value.text === "string" ? (value as unknown as HeadingInfo) : null;
  const [level, textValue, line, slugValue = 0] = value;
  const text = typeof textValue === "string" ? textValue : placeIn(content, textValue);
  if (typeof level !== "number" || text === null || typeof line !== "number") return null;
  const slug = slugValue === 0 ? plainSlug(text) : slugValue;
  if (typeof slug !== "string") return null;
  return { level, text, line, slug };
}

function decodeBlock(value: unknown, content: string): BlockInfo | null {
  if (!Array.isArray(value)) return isObject(value) && typeof value.id === "string" ? (value as unknown as BlockInfo) : null;
  const [id, line, textValue] = value;
  const text = typeof textValue === "string" ? textValue : placeIn(content, textValue);
  if (typeof id !== "string" || typeof line !== "number" || text === null) return null;
  return { id, line, text };
}

function decodeList<T>(value: unknown, content: string, decode: (item: unknown, content: string) => T | null): T[] | null {
  if (!Array.isArray(value)) return null;
  // Decoded in place: the list is the reader's own, fresh from the cache text.
  const out = value as unknown[];
  for (let i = 0; i < out.length; i++) {
    const item = decode(out[i], content);
    if (item === null) return null;
    out[i] = item;
  }
  return out as T[];
}

function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((item) => typeof item === "string");
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" ? value : fallback;
}

/** `T` with its own fields writable, for records completed here before they are handed out. */
type Writable<T> = { -readonly [K in keyof T]: T[K] };

/** A note's links, headings and blocks. */
type RecordLists = readonly [NoteLink[], HeadingInfo[], BlockInfo[]];

/**
 * The links, headings and blocks of a record read from the cache, decoded when
 * first asked for: an opening needs none of them, and they are most of what a
 * record holds. They are kept in the cache as one JSON text of their compact
 * forms, next to the number of links (which cached link resolutions are checked
 * against). Lists that do not decode, or hold another number of links, are
 * made again by parsing the note's text.
 */
class CachedLists {
  private lists: RecordLists | null = null;
  /** Called when the lists had to be made again; `linksChanged` when they hold another number of links than the record said. */
  onDamaged: DamageListener | null = null;

  constructor(
    private text: NoteText | null,
    private readonly content: NoteText,
    private readonly path: string,
    /** The number of links the record says it has. */
    private readonly declaredLinks: number,
  ) {}

  /** The number of links: as decoded once the lists are, as the record says until then. */
  get linkCount(): number {
    return this.lists === null ? this.declaredLinks : this.lists[0].length;
  }

  /** The lists' compact text while they are not decoded yet (written back as is), else null. */
  get pendingText(): string | null {
    return this.lists === null ? listsText(this.text) : null;
  }

  get(): RecordLists {
    if (this.lists !== null) return this.lists;
    const content = textOf(this.content);
    const text = listsText(this.text);
    const decoded = text === null ? null : decodeLists(text, content);
    this.text = null;
    if (decoded !== null && decoded[0].length === this.declaredLinks) {
      this.lists = decoded;
      return decoded;
    }
    const parsed = parseNote(content, { path: this.path });
    const lists: RecordLists = [parsed.links.slice(), parsed.headings.slice(), parsed.blocks.slice()];
    this.lists = lists;
    this.onDamaged?.(this.path, lists[0].length !== this.declaredLinks);
    return lists;
  }
}

/** The lists' compact text, or null when there is none or it does not decode (it waits in the cache text unchecked). */
function listsText(text: NoteText | null): string | null {
  if (text === null || typeof text === "string") return text;
  try {
    return text.text;
  } catch {
    return null;
  }
}

function decodeLists(text: string, content: string): RecordLists | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(value) || value.length !== 3) return null;
  const links = decodeList(value[0], content, decodeLink);
  const headings = decodeList(value[1], content, decodeHeading);
  const blocks = decodeList(value[2], content, decodeBlock);
  return links === null || headings === null || blocks === null ? null : [links, headings, blocks];
}

/** Where a record read from the cache keeps its lists until they are decoded (not enumerable: not part of the record). */
const LISTS = Symbol("lists");

type LazyRecord = NoteRecord & { [LISTS]: CachedLists };

function listsOf(record: NoteRecord): CachedLists | undefined {
  return (record as Partial<LazyRecord>)[LISTS];
}

// One getter of each kind serves every record: records built alike share one shape.
function linksGetter(this: LazyRecord): NoteLink[] {
  return this[LISTS].get()[0];
}
function headingsGetter(this: LazyRecord): HeadingInfo[] {
  return this[LISTS].get()[1];
}
function blocksGetter(this: LazyRecord): BlockInfo[] {
  return this[LISTS].get()[2];
}

const LINKS_PROPERTY: PropertyDescriptor = { get: linksGetter, enumerable: true, configurable: true };
const HEADINGS_PROPERTY: PropertyDescriptor = { get: headingsGetter, enumerable: true, configurable: true };
const BLOCKS_PROPERTY: PropertyDescriptor = { get: blocksGetter, enumerable: true, configurable: true };

/** The fields of a note record that come before its lists. */
type RecordHead = Pick<
  NoteRecord,
  "path" | "name" | "stem" | "ext" | "folder" | "category" | "size" | "mtimeMs" | "ctimeMs" | "title" | "aliases" | "tags" | "frontmatter"
>;

/**
 * Completes `head` (a fresh object with the record's first fields, in their
 * order) into a note record whose links, headings and blocks come from `lists`
 * when first read.
 */
function completeLazyRecord(
  head: RecordHead,
  taskTotal: number,
  taskDone: number,
  wordCount: number,
  charCount: number,
  createdMs: number,
  lists: CachedLists,
): NoteRecord {
  Object.defineProperty(head, "links", LINKS_PROPERTY);
  Object.defineProperty(head, "headings", HEADINGS_PROPERTY);
  Object.defineProperty(head, "blocks", BLOCKS_PROPERTY);
  const record = head as Writable<NoteRecord>;
  record.taskTotal = taskTotal;
  record.taskDone = taskDone;
  record.wordCount = wordCount;
  record.charCount = charCount;
  record.createdMs = createdMs;
  Object.defineProperty(record, LISTS, { value: lists });
  return record;
}

/** A note record whose links, headings and blocks come from `lists` when first read. */
function lazyRecord(fields: Omit<NoteRecord, "links" | "headings" | "blocks">, lists: CachedLists): NoteRecord {
  const head: RecordHead = {
    path: fields.path,
    name: fields.name,
    stem: fields.stem,
    ext: fields.ext,
    folder: fields.folder,
    category: fields.category,
    size: fields.size,
    mtimeMs: fields.mtimeMs,
    ctimeMs: fields.ctimeMs,
    title: fields.title,
    aliases: fields.aliases,
    tags: fields.tags,
    frontmatter: fields.frontmatter,
  };
  return completeLazyRecord(head, fields.taskTotal, fields.taskDone, fields.wordCount, fields.charCount, fields.createdMs, lists);
}

/**
 * A note record whose links, headings and blocks are kept as their compact
 * text (`encodeLists`) until first read, as records read from the cache are;
 * lists that do not decode, or hold another number of links than `linkCount`,
 * are made again by parsing `content`.
 */
export function recordWithListsText(
  fields: Omit<NoteRecord, "links" | "headings" | "blocks">,
  listsText: string,
  content: string,
  linkCount: number,
): NoteRecord {
  return lazyRecord(fields, new CachedLists(listsText, content, fields.path, linkCount));
}

/**
 * The record of a note taken from the cache: the cached record with the
 * listing's file fields and the given creation time. A record read from the
 * cache text with its lists waiting to be decoded is the reader's own: it is
 * completed in place rather than copied.
 */
export function recordFromCache(file: IndexedFile, from: NoteRecord, createdMs: number): NoteRecord {
  if (listsOf(from) !== undefined) {
    const record = from as Writable<NoteRecord>;
    record.path = file.path;
    record.name = file.name;
    record.stem = file.stem;
    record.ext = file.ext;
    record.folder = file.folder;
    record.category = file.category;
    record.size = file.size;
    record.mtimeMs = file.mtimeMs;
    record.ctimeMs = file.ctimeMs;
    record.createdMs = createdMs;
    return record;
  }
  // Spelled out rather than spread: one fixed shape, and much faster to build.
  return {
    path: file.path,
    name: file.name,
    stem: file.stem,
    ext: file.ext,
    folder: file.folder,
    category: file.category,
    size: file.size,
    mtimeMs: file.mtimeMs,
    ctimeMs: file.ctimeMs,
    title: from.title,
    aliases: from.aliases,
    tags: from.tags,
    frontmatter: from.frontmatter,
    links: from.links,
    headings: from.headings,
    blocks: from.blocks,
    taskTotal: from.taskTotal,
    taskDone: from.taskDone,
    wordCount: from.wordCount,
    charCount: from.charCount,
    createdMs,
  };
}

/** A record's number of links, without decoding lists that wait to be. */
export function linkCountOf(record: NoteRecord): number {
  return listsOf(record)?.linkCount ?? record.links.length;
}

/** Told the path of a note whose cached lists turned out damaged, and whether they hold another number of links than its record said. */
export type DamageListener = (path: string, linksChanged: boolean) => void;

/**
 * Asks to hear when a cached record's lists, once decoded, turn out damaged
 * and are made again from the note's text; `linksChanged` when they hold
 * another number of links than the record said, so that whatever was taken
 * from the cache for its links must be worked out again. One listener serves
 * every record of an opening.
 */
export function onRecordDamaged(record: NoteRecord, listener: DamageListener): void {
  const lists = listsOf(record);
  if (lists !== undefined) lists.onDamaged = listener;
}

/**
 * The note record of a cached `r` (compact or whole), or null when damaged. The
 * file fields are placeholders here: the engine lays the listing's over them.
 */
function decodeRecord(r: Record<string, unknown>, content: NoteText, listsApart: CachedText | null = null): NoteRecord | null {
  const aliases = r.aliases === undefined ? [] : r.aliases;
  if (!isTextList(r.tags) || !isTextList(aliases)) return null;
  const counts = Array.isArray(r.n) ? r.n : [r.taskTotal, r.taskDone, r.wordCount, r.charCount];
  const path = r.path as string;
  const head: RecordHead = {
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
  };
  const taskTotal = numberOr(counts[0], 0);
  const taskDone = numberOr(counts[1], 0);
  const wordCount = numberOr(counts[2], 0);
  const charCount = numberOr(counts[3], 0);
  const createdMs = numberOr(r.createdMs, 0);
  const lists = listsApart ?? (typeof r.lists === "string" ? r.lists : null);
  if (lists !== null) {
    const linkCount = counts[4];
    if (!Number.isInteger(linkCount) || linkCount < 0) return null;
    return completeLazyRecord(head, taskTotal, taskDone, wordCount, charCount, createdMs, new CachedLists(lists, content, path, linkCount));
  }
  // Older caches hold the lists whole, with places in the text: decoded at once.
  const text = textOf(content);
  const links = decodeList(r.links, text, decodeLink);
  const headings = decodeList(r.headings, text, decodeHeading);
  const blocks = r.blocks === undefined ? [] : decodeList(r.blocks, text, decodeBlock);
  if (links === null || headings === null || blocks === null) return null;
  return { ...head, links, headings, blocks, taskTotal, taskDone, wordCount, charCount, createdMs };
}

/** The valid entries of a cache, as `readIndexCache` gathers them. */
class CacheEntries {
  readonly entries = new Map<string, IndexCacheEntry>();
  readonly records = new Map<string, IndexCacheRecord>();

  /** Takes one item of the note list, its text and its record's lists (when apart from it) waiting in the cache's text. */
  take(entry: unknown, apart: CachedText | null, listsApart: CachedText | null): void {
    if (!isValidEntry(entry, listsApart !== null)) return;
    const content: NoteText | null = apart ?? (typeof entry.c === "string" ? entry.c : null);
    if (content === null && entry.c !== undefined) return;
    const data = entry.r as unknown as Record<string, unknown>;
    const path = data.path as string;
    if (content === null) {
      // Decoded once the text is read.
      this.entries.delete(path);
      const cached: IndexCacheRecord = { s: entry.s, m: entry.m, bs: entry.bs, bl: entry.bl, data };
      if (listsApart !== null) cached.lists = listsApart;
      if (Array.isArray(entry.x)) cached.x = entry.x as number[];
      this.records.set(path, cached);
      return;
    }
    const record = decodeRecord(data, content, listsApart);
    if (record === null) return;
    this.records.delete(path);
    const cached: IndexCacheEntry = { s: entry.s, m: entry.m, r: record, c: content, bs: entry.bs, bl: entry.bl };
    if (Array.isArray(entry.x)) cached.x = entry.x as number[];
    this.entries.set(path, cached);
  }
}

function isCurrent(value: unknown, fingerprint: string): value is Record<string, unknown> {
  return isObject(value) && value.version === INDEX_CACHE_VERSION && value.fingerprint === fingerprint;
}

/**
 * Reads a cache text made for `fingerprint`: the valid entries by path (a later
 * duplicate wins), and apart from them the notes cached without their text.
 * The note texts of a cache laid out as this program writes it are left in the
 * cache's text until read (their escapes checked here); any other layout, and
 * any doubt, is parsed whole.
 */
export function readIndexCache(text: string, fingerprint: string): IndexCacheRead {
  return readScanned(text, fingerprint) ?? readWhole(text, fingerprint);
}

/** A cache read from its outline without copying out note texts; null when the whole must be parsed to tell. */
function readScanned(text: string, fingerprint: string): IndexCacheRead | null {
  const gathered = new CacheEntries();
  let files: string[] | null = null;
  try {
    // Each entry is taken as the scan finds it: no outline of them all is kept meanwhile.
    const scanned = scanIndexCacheEntries(
      text,
      (headText) => {
        const head: unknown = JSON.parse(headText);
        if (!isCurrent(head, fingerprint)) return false;
        files = isTextList(head.files) ? head.files : null;
        return true;
      },
      (json, textStart, textEnd, listsStart, listsEnd) => {
        const apart = textStart < 0 ? null : new CachedText(text, textStart, textEnd);
        const listsApart = listsStart < 0 ? null : new CachedText(text, listsStart, listsEnd);
        gathered.take(JSON.parse(json), apart, listsApart);
      },
    );
    markStep("cache-scanned");
    if (!scanned) return null;
    return { kind: "entries", entries: gathered.entries, records: gathered.records, files };
  } catch {
    return null;
  }
}

function readWhole(text: string, fingerprint: string): IndexCacheRead {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { kind: "corrupt" };
  }
  if (!isCurrent(parsed, fingerprint)) return { kind: "ignored" };
  if (!Array.isArray(parsed.notes)) return { kind: "ignored" };
  const gathered = new CacheEntries();
  const files = isTextList(parsed.files) ? parsed.files : null;
  for (const entry of parsed.notes) gathered.take(entry, null, null);
  return { kind: "entries", entries: gathered.entries, records: gathered.records, files };
}

function utf8Length(text: string): number {
  let bytes = text.length;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0x80) bytes += unit >= 0x800 && (unit < 0xd800 || unit > 0xdfff) ? 2 : 1;
  }
  return bytes;
}

/**
 * Whether a value holds a date or a number JSON cannot hold anywhere (such
 * frontmatter needs the replacer; most notes have none).
 */
function needsReplacer(value: unknown): boolean {
  if (value instanceof Date) return true;
  if (typeof value === "number") return !Number.isFinite(value);
  if (Array.isArray(value)) return value.some(needsReplacer);
  if (typeof value === "object" && value !== null) {
    for (const key in value) if (needsReplacer((value as Record<string, unknown>)[key])) return true;
  }
  return false;
}

function dataReplacer(this: unknown, key: string, value: unknown): unknown {
  const original = (this as Record<string, unknown>)[key];
  if (original instanceof Date) return { [DATE_KEY]: original.toISOString() };
  return typeof value === "number" && !Number.isFinite(value) ? { [NUMBER_KEY]: String(value) } : value;
}

/**
 * The compact form of a note's record: its links, headings and blocks go in as
 * one JSON text (see `CachedLists`), their number of links with the counts.
 */
function encodeRecord(record: NoteRecord, content: string): Record<string, unknown> {
  // Lists not decoded since they were made or read are written as they are.
  const pending = listsOf(record)?.pendingText ?? null;
  return {
    path: record.path,
    name: record.name,
    category: record.category,
    title: record.title,
    aliases: record.aliases,
    tags: record.tags,
    frontmatter: record.frontmatter,
    lists: pending ?? encodeLists(record.links, record.headings, record.blocks ?? [], content),
    n: [record.taskTotal, record.taskDone, record.wordCount, record.charCount, linkCountOf(record)],
  };
}

/** A note's links, headings and blocks as one compact JSON text, as the cache keeps them (see `CachedLists`). */
export function encodeLists(
  links: readonly NoteLink[],
  headings: readonly HeadingInfo[],
  blocks: readonly BlockInfo[],
  content: string,
): string {
  const linkValues = links.map((link) => encodeLink(link, content));
  const headingValues = headings.map((heading) =>
    heading.slug === plainSlug(heading.text)
      ? [heading.level, placeOf(heading.text, content), heading.line]
      : [heading.level, placeOf(heading.text, content), heading.line, heading.slug],
  );
  const blockValues = blocks.map((block) => [block.id, block.line, placeOf(block.text, content)]);
  return JSON.stringify([linkValues, headingValues, blockValues]);
}

/** How many paths of the file table are encoded, or placed, between two pauses. */
const FILES_PER_STEP = 1000;
/** How many paths of the file table are compared with the last one's between two pauses. */
const FILES_COMPARED_PER_STEP = 20_000;

/**
 * The places of a file table's paths, kept from one cache write to the next:
 * a large vault's table holds tens of thousands of paths, mostly the same from
 * one write to the next, and making their map again is one of a write's longest steps.
 */
export class FilePlaces {
  private files: readonly string[] = [];
  private places = new Map<string, number>();

  /** The places of `files`, made again only when they differ from the last table's; pauses now and then. */
  *update(files: readonly string[]): Generator<void, ReadonlyMap<string, number>> {
    let same = files.length === this.files.length;
    for (let i = 0; i < files.length && same; i++) {
      same = files[i] === this.files[i];
      if (i % FILES_COMPARED_PER_STEP === FILES_COMPARED_PER_STEP - 1) yield;
    }
    if (same) return this.places;
    this.files = [];
    const places = new Map<string, number>();
    for (let i = 0; i < files.length; i++) {
      places.set(files[i], i);
      if (i % FILES_PER_STEP === FILES_PER_STEP - 1) yield;
    }
    this.places = places;
    this.files = files;
    return places;
  }
}
/**
 * Characters of notes joined into one piece of the cache text at a time: a
 * piece this large is kept in the heap's own space for large objects, which
 * the short, frequent collections never copy (smaller pieces would be copied
 * by each of them until the text is written).
 */
const GROUP_CHARS = 256 * 1024;

/**
 * Every note's link resolutions as places in `files`: a file's index, minus
 * two and negated when the target was a tie, -1 for no file. Null when any
 * note is not fully resolved or points outside `files`. Pauses (yields) now
 * and then, so that a caller can let other work run.
 */
function* encodeResolutions(
  notes: readonly IndexedNote[],
  files: readonly string[],
  filePlaces: FilePlaces,
): Generator<void, number[][] | null> {
  const places = yield* filePlaces.update(files);
  const out: number[][] = new Array(notes.length);
  for (let n = 0; n < notes.length; n++) {
    // The links first: lists decoded now may turn out damaged and their resolutions dropped.
    const count = notes[n].record.links.length;
    const resolved = notes[n].resolved;
    if (resolved.length !== count) return null;
    const list: number[] = new Array(resolved.length);
    for (let i = 0; i < resolved.length; i++) {
      const { path, ambiguous } = resolved[i];
      if (path === null) {
        list[i] = -1;
        continue;
      }
      const place = places.get(path);
      if (place === undefined) return null;
      list[i] = ambiguous ? -place - 2 : place;
    }
    out[n] = list;
    yield;
  }
  return out;
}

/** The JSON text of a list of texts and its length in UTF-8, made in steps. */
function* jsonTextList(items: readonly string[]): Generator<void, { text: string; bytes: number }> {
  const parts: string[] = [];
  let bytes = 2;
  for (let start = 0; start < items.length; start += FILES_PER_STEP) {
    const part = JSON.stringify(items.slice(start, start + FILES_PER_STEP)).slice(1, -1);
    parts.push(part);
    bytes += utf8Length(part) + (start > 0 ? 1 : 0);
    yield;
  }
  // Put together without copying: joining would copy the whole table in one step.
  let text = "[";
  for (let i = 0; i < parts.length; i++) text += (i > 0 ? "," : "") + parts[i];
  return { text: text + "]", bytes };
}

/** What writing the cache text answers. */
export interface IndexCacheText {
  text: string;
  written: number;
  skipped: number;
}

/** What writing the cache as bytes answers. */
export interface IndexCacheBytes {
  /** The UTF-8 of the cache text in order, in pieces (none empty, each with a buffer of its own). */
  pieces: Uint8Array<ArrayBuffer>[];
  written: number;
  skipped: number;
}

/** Where the writer puts the cache text as it makes it, in order; it may pause (yield) while it takes a text. */
interface CacheTextSink {
  add(text: string): Iterable<void>;
  /** A text as a JSON string, the same as `JSON.stringify` makes it. */
  addJsonString(text: string): Iterable<void>;
}

/** The pauses of a sink that never pauses. */
const NO_PAUSES: readonly void[] = [];

/**
 * The cache text as one string, its notes joined a group at a time into large
 * pieces (which the heap keeps in its space for large objects, never copied
 * by the short, frequent collections) and the pieces put together without
 * copying them again.
 */
class CacheString implements CacheTextSink {
  text = "";
  private group = "";

  add(text: string): Iterable<void> {
    this.group += text;
    if (this.group.length >= GROUP_CHARS) this.flush();
    return NO_PAUSES;
  }

  addJsonString(text: string): Iterable<void> {
    return this.add(JSON.stringify(text));
  }

  flush(): string {
    this.text += this.group;
    this.group = "";
    return this.text;
  }
}

const CACHE_ENCODER = new TextEncoder();
/**
 * Bytes of the first piece of the cache's UTF-8, and of the largest: each piece
 * is twice as large as the one before, so that a small vault's cache takes
 * little room and a large one's comes in few pieces, each allocated once and
 * handed on as it is.
 */
const FIRST_PIECE_BYTES = 64 * 1024;
const CACHE_PIECE_BYTES = 4 << 20;
/** Characters encoded between two pauses, for a note of many megabytes: well inside a slice. */
const ENCODE_STEP_CHARS = 256 * 1024;

/**
 * The cache text encoded straight into pieces of bytes as it is made: the text
 * of a large vault's cache (hundreds of megabytes) is never held as strings,
 * joined, flattened or encoded again, which left the page as much garbage as
 * the cache is large, several times over.
 */
class CacheBytes implements CacheTextSink {
  readonly pieces: Uint8Array<ArrayBuffer>[] = [];
  private buffer: Uint8Array<ArrayBuffer>;
  private at = 0;

  constructor(private readonly pieceBytes = CACHE_PIECE_BYTES) {
    // Room for the longest escape.
    if (pieceBytes < 8) throw new RangeError("pieces of at least eight bytes expected");
    this.buffer = new Uint8Array(Math.min(FIRST_PIECE_BYTES, pieceBytes));
  }

  *add(text: string): Generator<void, void> {
    if (text.length <= ENCODE_STEP_CHARS) {
      this.encode(text);
      return;
    }
    // Never cut inside a surrogate pair.
    for (let from = 0; from < text.length; ) {
      let to = Math.min(text.length, from + ENCODE_STEP_CHARS);
      const last = text.charCodeAt(to - 1);
      if (to < text.length && last >= 0xd800 && last <= 0xdbff) to--;
      this.encode(text.slice(from, to));
      from = to;
      yield;
    }
  }

  /**
   * Escaped and encoded as it is written: `JSON.stringify` would make a copy
   * of every note's text, some hundreds of megabytes of garbage in a large vault.
   */
  *addJsonString(text: string): Generator<void, void> {
    this.encode('"');
    for (let from = 0; from < text.length; ) {
      from = this.escape(text, from, Math.min(text.length, from + ENCODE_STEP_CHARS));
      if (from < text.length) yield;
    }
    this.encode('"');
  }

  /** The pieces, the last one cut to what it holds. */
  finish(): Uint8Array<ArrayBuffer>[] {
    if (this.at > 0) this.pieces.push(this.buffer.slice(0, this.at));
    this.buffer = new Uint8Array(0);
    this.at = 0;
    return this.pieces;
  }

  private nextPiece(): void {
    this.pieces.push(this.buffer.subarray(0, this.at));
    this.buffer = new Uint8Array(Math.min(this.buffer.length * 2, this.pieceBytes));
    this.at = 0;
  }

  private encode(text: string): void {
    let from = 0;
    for (;;) {
      const { read, written } = CACHE_ENCODER.encodeInto(from === 0 ? text : text.slice(from), this.buffer.subarray(this.at));
      this.at += written;
      from += read;
      if (from >= text.length) return;
      // The piece is full, but for a character's bytes that did not fit: the next one takes the rest.
      this.nextPiece();
    }
  }

  /**
   * Writes the code units from `from` to `to` of a text escaped as in a JSON
   * string, in UTF-8 (as `jsonStringBytes` measures them); answers where it
   * stopped: past `to` when a surrogate pair stands across it.
   */
  private escape(text: string, from: number, to: number): number {
    let buffer = this.buffer;
    let at = this.at;
    let room = buffer.length - UNIT_ESCAPE_BYTES;
    let i = from;
    for (; i < to; i++) {
      if (at > room) {
        this.at = at;
        this.nextPiece();
        buffer = this.buffer;
        at = 0;
        room = buffer.length - UNIT_ESCAPE_BYTES;
      }
      const c = text.charCodeAt(i);
      if (c >= 0x20 && c < 0x80) {
        if (c === 0x22 || c === 0x5c) buffer[at++] = 0x5c;
        buffer[at++] = c;
      } else if (c < 0x20) {
        buffer[at++] = 0x5c;
        const short = SHORT_ESCAPES[c]!;
        if (short !== 0) buffer[at++] = short;
        else at = unitEscape(buffer, at, c);
      } else if (c < 0x800) {
        buffer[at++] = 0xc0 | (c >> 6);
        buffer[at++] = 0x80 | (c & 0x3f);
      } else if (c < 0xd800 || c > 0xdfff) {
        buffer[at++] = 0xe0 | (c >> 12);
        buffer[at++] = 0x80 | ((c >> 6) & 0x3f);
        buffer[at++] = 0x80 | (c & 0x3f);
      } else if (c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        const point = 0x10000 + ((c - 0xd800) << 10) + (text.charCodeAt(++i) - 0xdc00);
        buffer[at++] = 0xf0 | (point >> 18);
        buffer[at++] = 0x80 | ((point >> 12) & 0x3f);
        buffer[at++] = 0x80 | ((point >> 6) & 0x3f);
        buffer[at++] = 0x80 | (point & 0x3f);
      } else {
        // A lone surrogate, escaped.
        buffer[at++] = 0x5c;
        at = unitEscape(buffer, at, c);
      }
    }
    this.at = at;
    return i;
  }
}

/** The most bytes one code unit takes in a JSON string: `\uXXXX`. */
const UNIT_ESCAPE_BYTES = 6;
/** The letter of each control character's short escape (`\n` and the like), else 0. */
const SHORT_ESCAPES = Uint8Array.from({ length: 0x20 }, (_, c) => {
  const short = JSON.stringify(String.fromCharCode(c));
  return short.length === 4 ? short.charCodeAt(2) : 0;
});
const HEX_DIGITS = Uint8Array.from("0123456789abcdef", (digit) => digit.charCodeAt(0));

/** Writes `uXXXX` (lower-case digits, as `JSON.stringify` writes them) for a code unit; answers the place after it. */
function unitEscape(buffer: Uint8Array, at: number, unit: number): number {
  buffer[at++] = 0x75;
  buffer[at++] = HEX_DIGITS[unit >> 12]!;
  buffer[at++] = HEX_DIGITS[(unit >> 8) & 0xf]!;
  buffer[at++] = HEX_DIGITS[(unit >> 4) & 0xf]!;
  buffer[at++] = HEX_DIGITS[unit & 0xf]!;
  return at;
}

/** The UTF-8 length of a text's JSON string, quotes included, as `JSON.stringify` makes it. */
function jsonStringBytes(text: string): number {
  let bytes = 2;
  const length = text.length;
  for (let i = 0; i < length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0x20 && c < 0x80) bytes += c === 0x22 || c === 0x5c ? 2 : 1;
    else if (c < 0x20) bytes += SHORT_ESCAPES[c] !== 0 ? 2 : UNIT_ESCAPE_BYTES;
    else if (c < 0x800) bytes += 2;
    else if (c < 0xd800 || c > 0xdfff) bytes += 3;
    else if (c <= 0xdbff && i + 1 < length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i++;
    } else bytes += UNIT_ESCAPE_BYTES;
  }
  return bytes;
}

/**
 * The cache text for the store's notes (compact JSON), within `maxBytes` of
 * UTF-8. Every note's record goes in first; the texts follow in store order as
 * long as they fit, and a note whose text is left out is read (not parsed) at
 * the next opening. Only when the records alone are too large are whole notes
 * left out. `skipped` counts the notes written without their text or not at all.
 * Given every indexed file's path, the notes' link resolutions go in too, so
 * that an opening that finds the same files and notes need not resolve again.
 * The text goes to `sink` in order. The work pauses (yields) after every note;
 * `writeIndexCache` runs it at once, `writeIndexCacheSliced` lets other work
 * run between its slices.
 */
function* indexCacheWriter(
  notes: Iterable<IndexedNote>,
  fingerprint: string,
  maxBytes: number,
  sink: CacheTextSink,
  files?: readonly string[],
  filePlaces = new FilePlaces(),
): Generator<void, { written: number; skipped: number }> {
  const noteList = [...notes];
  let resolutions = files === undefined ? null : yield* encodeResolutions(noteList, files, filePlaces);
  const head = `{"version":${INDEX_CACHE_VERSION},"fingerprint":${JSON.stringify(fingerprint)},`;
  let headBytes = utf8Length(head);
  let table: string | null = null;
  if (resolutions !== null) {
    const list = yield* jsonTextList(files!);
    const tableBytes = `"files":,`.length + list.bytes;
    // A table that leaves no room for the notes is not worth its place.
    if ((headBytes + tableBytes) * 2 > maxBytes) resolutions = null;
    else {
      table = list.text;
      headBytes += tableBytes;
    }
  }
  headBytes += `"notes":[`.length;
  const tail = "]}";
  let budget = maxBytes - headBytes - tail.length;
  // The first pass only measures: the texts it makes die young, so the page's
  // short garbage collections stay short. The second makes them again and
  // hands them on.
  const kept = new Uint8Array(noteList.length);
  let written = 0;
  let skipped = 0;
  for (let n = 0; n < noteList.length; n++) {
    const note = noteList[n];
    // A stand-in record of a failed parse is parsed again next time, never kept.
    if (note.parseFailed) continue;
    const cost = entryBytes(note, resolutions === null ? undefined : resolutions[n]) + 1 + (written > 0 ? 1 : 0);
    yield;
    if (cost > budget) {
      skipped++;
      continue;
    }
    budget -= cost;
    kept[n] = 1;
    written++;
  }
  yield* sink.add(head);
  if (table !== null) {
    yield* sink.add(`"files":`);
    yield* sink.add(table);
    yield* sink.add(",");
  }
  yield* sink.add(`"notes":[`);
  let joined = 0;
  for (let n = 0; n < noteList.length; n++) {
    if (kept[n] === 0) continue;
    const note = noteList[n];
    const resolution = resolutions === null ? undefined : resolutions[n];
    const json = recordJson(note);
    // Measured as it was the last time, unless its form came out otherwise.
    const size = recordSizes.get(note.record);
    if (size === undefined || size.units !== json.length) {
      const bytes = utf8Length(json);
      budget -= bytes - (size?.bytes ?? 0);
      recordSizes.set(note.record, { units: json.length, bytes });
    }
    // A text at least as long as what is left is not measured only to find that it does not fit.
    const content = note.content;
    const shortest = TEXT_MEMBER.length + 2 + content.length;
    const cost = shortest > budget ? shortest : TEXT_MEMBER.length + jsonStringBytes(content);
    yield* sink.add((joined > 0 ? "," : "") + entryHead(note));
    yield* sink.add(json);
    yield* sink.add(entryTail(resolution));
    if (cost <= budget) {
      budget -= cost;
      yield* sink.add(TEXT_MEMBER);
      yield* sink.addJsonString(content);
    } else {
      skipped++;
    }
    yield* sink.add("}");
    joined++;
    yield;
  }
  yield* sink.add(tail);
  return { written, skipped };
}

const TEXT_MEMBER = ',"c":';

/**
 * How long each record's cached form is, in UTF-16 code units and UTF-8 bytes,
 * kept from one write to the next: a record never changes (a changed note gets
 * a new one), and measuring every record again is most of a write's work.
 */
const recordSizes = new WeakMap<NoteRecord, { units: number; bytes: number }>();

/** A note's entry up to its record: `{"s":…,"m":…,"bs":…,"bl":…,"r":`. */
function entryHead(note: IndexedNote): string {
  return `{"s":${JSON.stringify(note.record.size)},"m":${JSON.stringify(note.record.mtimeMs)},"bs":${JSON.stringify(note.bodyStart)},"bl":${JSON.stringify(note.bodyStartLine)},"r":`;
}

/** The JSON text of a note's compact record. */
function recordJson(note: IndexedNote): string {
  const record = encodeRecord(note.record, note.content);
  return needsReplacer(note.record.frontmatter) ? JSON.stringify(record, dataReplacer) : JSON.stringify(record);
}

/** A note's entry after its record: its resolutions, when written. */
function entryTail(resolution: number[] | undefined): string {
  return resolution === undefined ? "" : `,"x":${JSON.stringify(resolution)}`;
}

/** The UTF-8 length of a note's entry without its text and closing brace (the head and tail are ASCII). */
function entryBytes(note: IndexedNote, resolution: number[] | undefined): number {
  let size = recordSizes.get(note.record);
  if (size === undefined) {
    const json = recordJson(note);
    size = { units: json.length, bytes: utf8Length(json) };
    recordSizes.set(note.record, size);
  }
  return entryHead(note).length + size.bytes + entryTail(resolution).length;
}

/** The cache text for the store's notes, made in one run (see `indexCacheWriter`). */
export function writeIndexCache(
  notes: Iterable<IndexedNote>,
  fingerprint: string,
  maxBytes = INDEX_CACHE_MAX_BYTES,
  files?: readonly string[],
): IndexCacheText {
  const sink = new CacheString();
  const writer = indexCacheWriter(notes, fingerprint, maxBytes, sink, files);
  for (;;) {
    const step = writer.next();
    if (step.done) return { text: sink.flush(), ...step.value };
  }
}

/**
 * The cache for the store's notes as UTF-8 bytes, the same as `writeIndexCache`'s
 * text encoded, made in slices: `pause` runs between steps and may yield to
 * other work. `filePlaces` keeps the file table's places for the next write.
 */
export async function writeIndexCacheSliced(
  notes: Iterable<IndexedNote>,
  fingerprint: string,
  pause: () => Promise<void>,
  maxBytes = INDEX_CACHE_MAX_BYTES,
  files?: readonly string[],
  filePlaces?: FilePlaces,
  pieceBytes?: number,
): Promise<IndexCacheBytes> {
  const sink = new CacheBytes(pieceBytes);
  const writer = indexCacheWriter(notes, fingerprint, maxBytes, sink, files, filePlaces);
  for (;;) {
    const step = writer.next();
    if (step.done) return { pieces: sink.finish(), ...step.value };
    await pause();
  }
}
