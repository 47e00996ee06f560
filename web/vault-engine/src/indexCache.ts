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
import { awaitTakingOut, CachedText, CacheTextBytes, TextPlace, textOf, WaitingPieces, type NoteText, type TextSource } from "./cachedText";
import {
  OUTLINE_FIELDS,
  PartScanner,
  VALUE_ALIASES,
  VALUE_FIELDS,
  VALUE_TEXTS,
  VALUES_TAKEN,
  outlinedAllApart,
  outlinedJson,
  outlinedResolutionsApart,
  scanIndexCacheEntries,
  scanIndexCacheInShares,
  type EntryTaker,
  type ShareOutliner,
  type ShareValues,
  type ValuesTaker,
} from "./indexCacheScan";
import { markStep } from "./timingMarks";
import { createdMsOf, type IndexedFile, type IndexedNote, type IndexedResolution, type NoteRecord } from "./indexRecords";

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
  /** The record's frontmatter, when it waits apart from it in the cache's text (always beside its lists). */
  frontmatter?: CachedFrontmatter;
  /** The links' resolutions as last written, when the cache holds them. */
  x?: number[];
}

/** The record of a note cached without its text, given the text just read; null when the cached record is damaged. */
export function decodeCachedRecord(cached: IndexCacheRecord, content: string): NoteRecord | null {
  return decodeRecord(cached.data, content, cached.lists ?? null, cached.frontmatter ?? null);
}

/**
 * A record's frontmatter object standing in the cache's text, parsed when
 * first read: an opening needs no note's frontmatter, and its mappings and
 * lists are a good part of what parsing a record makes.
 */
export class CachedFrontmatter extends TextPlace {
  /** Its JSON value once taken out of the text (undefined when it did not parse), until decoded. */
  private value: unknown = undefined;
  private decoded: Record<string, unknown> | null | undefined = undefined;

  /** Parses its JSON out of the cache text, which it then lets go. */
  takeOut(): void {
    const json = this.json;
    if (json === null) return;
    try {
      this.value = JSON.parse(json);
    } catch {
      this.value = undefined;
    }
    this.letGo();
  }

  /**
   * Whether the frontmatter may hold one of the keys quoted (as JSON strings,
   * written as the cache writes them) in `quotedKeys` at its top level: false
   * only when its text, still waiting, surely does not, told without parsing it.
   */
  mayHold(quotedKeys: readonly string[]): boolean {
    const text = this.json;
    if (text === null) return true;
    for (const quoted of quotedKeys) if (text.includes(quoted)) return true;
    return false;
  }

  /** The frontmatter as the parser made it (the same object each time), or null when the cached text of it is damaged. */
  decode(): Record<string, unknown> | null {
    if (this.decoded !== undefined) return this.decoded;
    this.takeOut();
    const value = this.value;
    this.value = undefined;
    this.decoded = isObject(value) ? (reviveData(value) as Record<string, unknown>) : null;
    return this.decoded;
  }
}

/** What a usable cache holds: whole entries, records cached without their text, and the files it was written over. */
export interface LoadedCache {
  entries: Map<string, IndexCacheEntry>;
  records: Map<string, IndexCacheRecord>;
  files: string[] | null;
  /** Whether the cache was written with its characters above U+00FF escaped (else it is worth writing again). */
  wideEscaped: boolean;
}

/** Why a cache text gave no entries: nothing wrong (another version), or a damaged file. */
export type IndexCacheRead =
  | {
    kind: "entries";
    entries: Map<string, IndexCacheEntry>;
    records: Map<string, IndexCacheRecord>;
    /** Every indexed file's path when the cache was written, which the notes' `x` lists point into; null when absent. */
    files: string[] | null;
    /** Whether the cache was written with its characters above U+00FF escaped (else it is worth writing again). */
    wideEscaped: boolean;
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
  /** The record's frontmatter once decoded, while it waits in `frontmatterText`. */
  private frontmatter: Record<string, unknown> | null = null;
  /** The record's creation time once worked out, for a record whose frontmatter waits. */
  createdMs: number | null = null;

  constructor(
    private text: NoteText | null,
    private readonly content: NoteText,
    private readonly path: string,
    /** The number of links the record says it has. */
    private readonly declaredLinks: number,
    /** The record's frontmatter waiting in the cache's text, when it does (the record then reads it from here). */
    private frontmatterText: CachedFrontmatter | null = null,
  ) {
    this.waitsWithFrontmatter = frontmatterText !== null;
  }

  /** Whether the record reads its frontmatter and creation time from here. */
  readonly waitsWithFrontmatter: boolean;

  /**
   * The frontmatter waiting with the lists, decoded on first read; a damaged
   * text of it gives way to the note's own, parsed from its text.
   */
  frontmatterOf(): Record<string, unknown> {
    if (this.frontmatter !== null) return this.frontmatter;
    const decoded = this.frontmatterText?.decode() ?? null;
    this.frontmatterText = null;
    if (decoded !== null) {
      this.frontmatter = decoded;
      return decoded;
    }
    this.frontmatter = parseNote(textOf(this.content), { path: this.path }).frontmatter;
    this.onDamaged?.(this.path, false);
    return this.frontmatter;
  }

  /** Whether the frontmatter may hold one of `quotedKeys` (JSON strings) at its top level: false only when its waiting text surely does not. */
  frontmatterMayHold(quotedKeys: readonly string[]): boolean {
    return this.frontmatter !== null || this.frontmatterText === null || this.frontmatterText.mayHold(quotedKeys);
  }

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

/**
 * Tells whether a note's frontmatter holds one of `keys` at its top level. A
 * record read from the cache whose frontmatter still waits in the cache's text
 * is told apart by that text where it can be, without decoding it: right
 * after an opening from the cache, a look for a key over every note would
 * otherwise decode every note's frontmatter at once.
 */
export function frontmatterKeyTest(keys: readonly string[]): (note: NoteRecord) => boolean {
  // The cache writes a key of printable ASCII as JSON.stringify does, with no
  // escape but for a quote or a backslash: only such keys are looked for in its text.
  const quotedKeys = keys.every((key) => PLAIN_KEY.test(key)) ? keys.map((key) => JSON.stringify(key)) : null;
  return (note) => {
    if (quotedKeys !== null && listsOf(note)?.frontmatterMayHold(quotedKeys) === false) return false;
    const frontmatter = note.frontmatter;
    return keys.some((key) => Object.hasOwn(frontmatter, key));
  };
}

/** Keys written the same in any JSON text: printable ASCII with no quote or backslash. */
const PLAIN_KEY = /^[\x20\x21\x23-\x5b\x5d-\x7e]*$/;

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
function frontmatterGetter(this: LazyRecord): Record<string, unknown> {
  return this[LISTS].frontmatterOf();
}
function createdGetter(this: LazyRecord): number {
  const lists = this[LISTS];
  return (lists.createdMs ??= createdMsOf(lists.frontmatterOf(), this.ctimeMs));
}

const LINKS_PROPERTY: PropertyDescriptor = { get: linksGetter, enumerable: true, configurable: true };
const HEADINGS_PROPERTY: PropertyDescriptor = { get: headingsGetter, enumerable: true, configurable: true };
const BLOCKS_PROPERTY: PropertyDescriptor = { get: blocksGetter, enumerable: true, configurable: true };
const FRONTMATTER_PROPERTY: PropertyDescriptor = { get: frontmatterGetter, enumerable: true, configurable: true };
const CREATED_PROPERTY: PropertyDescriptor = { get: createdGetter, enumerable: true, configurable: true };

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

/** The fields of a note record that come before its frontmatter. */
type RecordStart = Omit<RecordHead, "frontmatter">;

/**
 * Completes `start` (a fresh object with the record's fields before its
 * frontmatter, in their order) into a note record whose frontmatter, links,
 * headings, blocks and creation time come from `lists` when first read.
 */
function completeWaitingRecord(
  start: RecordStart,
  taskTotal: number,
  taskDone: number,
  wordCount: number,
  charCount: number,
  lists: CachedLists,
): NoteRecord {
  Object.defineProperty(start, "frontmatter", FRONTMATTER_PROPERTY);
  Object.defineProperty(start, "links", LINKS_PROPERTY);
  Object.defineProperty(start, "headings", HEADINGS_PROPERTY);
  Object.defineProperty(start, "blocks", BLOCKS_PROPERTY);
  const record = start as Writable<NoteRecord>;
  record.taskTotal = taskTotal;
  record.taskDone = taskDone;
  record.wordCount = wordCount;
  record.charCount = charCount;
  Object.defineProperty(record, "createdMs", CREATED_PROPERTY);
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
 * listing's file fields and the given creation time (worked out from its
 * frontmatter and the file's when not given). A record read from the cache
 * text with its lists waiting to be decoded is the reader's own: it is
 * completed in place rather than copied; one whose frontmatter waits too works
 * out its creation time when first read.
 */
export function recordFromCache(file: IndexedFile, from: NoteRecord, createdMs?: number): NoteRecord {
  const lists = listsOf(from);
  if (lists !== undefined) {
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
    // A record whose frontmatter waits works out its creation time when first read.
    if (lists.waitsWithFrontmatter) lists.createdMs = createdMs ?? null;
    else record.createdMs = createdMs ?? createdMsOf(from.frontmatter, file.ctimeMs);
    return record;
  }
  createdMs ??= createdMsOf(from.frontmatter, file.ctimeMs);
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
function decodeRecord(
  r: Record<string, unknown>,
  content: NoteText,
  listsApart: CachedText | null = null,
  frontmatterApart: CachedFrontmatter | null = null,
): NoteRecord | null {
  const aliases = r.aliases === undefined ? [] : r.aliases;
  if (!isTextList(r.tags) || !isTextList(aliases)) return null;
  const counts = Array.isArray(r.n) ? r.n : [r.taskTotal, r.taskDone, r.wordCount, r.charCount];
  const path = r.path as string;
  const lists = listsApart ?? (typeof r.lists === "string" ? r.lists : null);
  if (frontmatterApart !== null && lists !== null) {
    const linkCount = counts[4];
    if (!Number.isInteger(linkCount) || linkCount < 0) return null;
    // The file times are placeholders of the kind of number the listing's are
    // (not small integers): laying those over then changes no record's layout,
    // which in some script engines would have every record made so far remade.
    const start: RecordStart = {
      path,
      name: typeof r.name === "string" ? r.name : "",
      stem: typeof r.stem === "string" ? r.stem : "",
      ext: typeof r.ext === "string" ? r.ext : "",
      folder: typeof r.folder === "string" ? r.folder : "",
      category: "note",
      size: numberOr(r.size, 0),
      mtimeMs: numberOr(r.mtimeMs, Number.NaN),
      ctimeMs: numberOr(r.ctimeMs, Number.NaN),
      title: typeof r.title === "string" ? r.title : "",
      aliases,
      tags: r.tags,
    };
    const waiting = new CachedLists(lists, content, path, linkCount, frontmatterApart);
    return completeWaitingRecord(start, numberOr(counts[0], 0), numberOr(counts[1], 0), numberOr(counts[2], 0), numberOr(counts[3], 0), waiting);
  }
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
    frontmatter: (frontmatterApart !== null
      ? frontmatterApart.decode()
      : isObject(r.frontmatter)
        ? reviveData(r.frontmatter)
        : Object.create(null)) as Record<string, unknown>,
  };
  // Only beside its lists does the frontmatter wait apart: a damaged text of it is then a damaged record.
  if (head.frontmatter === null) return null;
  const taskTotal = numberOr(counts[0], 0);
  const taskDone = numberOr(counts[1], 0);
  const wordCount = numberOr(counts[2], 0);
  const charCount = numberOr(counts[3], 0);
  const createdMs = numberOr(r.createdMs, 0);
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

/**
 * A note's cached link resolutions waiting in the cache's text: an opening
 * hands them to the store, which takes them note by note after it. A list
 * that does not parse is none, and the note's links are resolved.
 */
class WaitingResolutions extends TextPlace {
  private list: number[] | undefined = undefined;

  take(): number[] | undefined {
    this.takeOut();
    return this.list;
  }

  takeOut(): void {
    const json = this.json;
    if (json === null) return;
    try {
      const value: unknown = JSON.parse(json);
      if (Array.isArray(value)) this.list = value as number[];
    } catch {
      // No list: the note's links are resolved.
    }
    this.letGo();
  }
}

/** An entry read from the cache's text, its resolutions parsed when first asked for. */
class EntryFromText implements IndexCacheEntry {
  constructor(
    public s: number,
    public m: number,
    public r: NoteRecord,
    public c: NoteText,
    public bs: number,
    public bl: number,
    private readonly waiting: WaitingResolutions,
  ) {}

  get x(): number[] | undefined {
    return this.waiting.take();
  }
}

/** The valid entries of a cache, as `readIndexCache` gathers them. */
class CacheEntries {
  readonly entries = new Map<string, IndexCacheEntry>();
  readonly records = new Map<string, IndexCacheRecord>();

  /**
   * Takes one item of the note list, its text, its record's lists and its
   * resolutions (when apart from it) waiting in the cache's text.
   */
  take(
    entry: unknown,
    apart: CachedText | null,
    listsApart: CachedText | null,
    xApart: WaitingResolutions | null = null,
    frontmatterApart: CachedFrontmatter | null = null,
  ): void {
    if (!isValidEntry(entry, listsApart !== null)) return;
    const content: NoteText | null = apart ?? (typeof entry.c === "string" ? entry.c : null);
    if (content === null && entry.c !== undefined) return;
    const data = entry.r as unknown as Record<string, unknown>;
    const path = data.path as string;
    if (content === null) {
      // Decoded once the text is read. (A later duplicate wins: in a cache written here, there is none.)
      if (this.entries.size > 0) this.entries.delete(path);
      const cached: IndexCacheRecord = { s: entry.s, m: entry.m, bs: entry.bs, bl: entry.bl, data };
      if (listsApart !== null) cached.lists = listsApart;
      if (frontmatterApart !== null) cached.frontmatter = frontmatterApart;
      const x = xApart === null ? entry.x : xApart.take();
      if (Array.isArray(x)) cached.x = x as number[];
      this.records.set(path, cached);
      return;
    }
    const record = decodeRecord(data, content, listsApart, frontmatterApart);
    if (record === null) return;
    if (this.records.size > 0) this.records.delete(path);
    if (xApart !== null) {
      this.entries.set(path, new EntryFromText(entry.s, entry.m, record, content, entry.bs, entry.bl, xApart));
      return;
    }
    const cached: IndexCacheEntry = { s: entry.s, m: entry.m, r: record, c: content, bs: entry.bs, bl: entry.bl };
    if (Array.isArray(entry.x)) cached.x = entry.x as number[];
    this.entries.set(path, cached);
  }

  /**
   * Takes one item of the note list from the values a worker read of it (see
   * `entryValues`), its parts all waiting in the cache's text: the entry
   * `take` makes of the item's JSON.
   */
  takeValues(
    numbers: Float64Array,
    base: number,
    strings: readonly string[],
    textAt: number,
    content: CachedText,
    listsApart: CachedText,
    xApart: WaitingResolutions | null,
    frontmatterApart: CachedFrontmatter,
  ): void {
    const path = strings[textAt]!;
    const aliasesAt = textAt + VALUE_TEXTS;
    const tagsAt = aliasesAt + numbers[base + VALUE_ALIASES]!;
    // As `decodeRecord` makes a record whose frontmatter waits: the same fields, in the same order.
    const start: RecordStart = {
      path,
      name: strings[textAt + 1]!,
      stem: "",
      ext: "",
      folder: "",
      category: "note",
      size: 0,
      mtimeMs: Number.NaN,
      ctimeMs: Number.NaN,
      title: strings[textAt + 2]!,
      aliases: strings.slice(aliasesAt, tagsAt),
      tags: strings.slice(tagsAt, tagsAt + numbers[base + VALUE_ALIASES + 1]!),
    };
    const waiting = new CachedLists(listsApart, content, path, numbers[base + V_LINKS]!, frontmatterApart);
    const counts = base + V_COUNTS;
    const record = completeWaitingRecord(start, numbers[counts]!, numbers[counts + 1]!, numbers[counts + 2]!, numbers[counts + 3]!, waiting);
    if (this.records.size > 0) this.records.delete(path);
    const s = numbers[base + V_S]!;
    const m = numbers[base + V_M]!;
    const bs = numbers[base + V_BS]!;
    const bl = numbers[base + V_BL]!;
    this.entries.set(path, xApart === null ? { s, m, r: record, c: content, bs, bl } : new EntryFromText(s, m, record, content, bs, bl, xApart));
  }
}

/** Where each value of an entry stands among its numbers (see `VALUE_FIELDS`). */
const V_S = 1;
const V_M = 2;
const V_BS = 3;
const V_BL = 4;
/** The record's task total, tasks done, words and characters; its number of links follows. */
const V_COUNTS = 5;
const V_LINKS = 9;

/** The keys a record written by this program holds besides its frontmatter and lists, which are apart from it (see `addRecord`). */
const PLAIN_RECORD_KEYS = new Set(["path", "name", "category", "title", "aliases", "tags", "n"]);

/**
 * Writes the values of the entry whose JSON is `json` at `base` in `numbers`
 * and its texts at the end of `strings`, when its record makes from them
 * what `CacheEntries.take` makes of it: a record as this program writes it.
 * False for any other (damaged, of another layout or with other members), left to the page.
 */
function readEntryValues(json: string, xApart: boolean, numbers: Float64Array, base: number, strings: string[]): boolean {
  let entry: unknown;
  try {
    entry = JSON.parse(json);
  } catch {
    return false;
  }
  // Resolutions not apart are read with the entry: only an entry with none is taken from its values.
  if (!isValidEntry(entry, true) || (!xApart && entry.x !== undefined)) return false;
  const r = entry.r;
  for (const key of Object.keys(r)) if (!PLAIN_RECORD_KEYS.has(key)) return false;
  const { path, name, title, tags, n } = r;
  const aliases = r.aliases === undefined ? [] : r.aliases;
  if (typeof path !== "string" || typeof name !== "string" || typeof title !== "string" || !isTextList(tags) || !isTextList(aliases)) return false;
  if (!Array.isArray(n)) return false;
  const links: unknown = n[4];
  if (!Number.isInteger(links) || (links as number) < 0) return false;
  numbers[base] = VALUES_TAKEN;
  numbers[base + V_S] = entry.s;
  numbers[base + V_M] = entry.m;
  numbers[base + V_BS] = entry.bs;
  numbers[base + V_BL] = entry.bl;
  for (let i = 0; i < 4; i++) numbers[base + V_COUNTS + i] = numberOr(n[i], 0);
  numbers[base + V_LINKS] = links as number;
  numbers[base + VALUE_ALIASES] = aliases.length;
  numbers[base + VALUE_ALIASES + 1] = tags.length;
  strings.push(path, name, title);
  for (const alias of aliases) strings.push(alias);
  for (const tag of tags) strings.push(tag);
  return true;
}

/**
 * The values of the entries of a share of a cache's note list, given its
 * outline (see `outlineShare`), read where the share was outlined (in a
 * worker) so that the page makes their records without parsing their JSON.
 * An entry read otherwise is left to the page (its numbers 0).
 */
export function entryValues(share: string, outline: Int32Array): ShareValues {
  const count = outline.length / OUTLINE_FIELDS;
  const numbers = new Float64Array(count * VALUE_FIELDS);
  const strings: string[] = [];
  for (let i = 0; i < count; i++) {
    const at = i * OUTLINE_FIELDS;
    if (outlinedAllApart(outline, at)) readEntryValues(outlinedJson(share, outline, at, 0), outlinedResolutionsApart(outline, at), numbers, i * VALUE_FIELDS, strings);
  }
  return { numbers, strings };
}

/**
 * The head's mark of a cache written with its characters above U+00FF escaped.
 * A cache without it (written by an earlier build) still reads, but its text
 * may take two bytes a character: the opening has it written again.
 */
const WIDE_ESCAPED_KEY = "wideEscaped";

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

/**
 * What the scan of a cache text gathers: its head's fields and its valid
 * entries, each with the pieces it leaves waiting in the text it was found in.
 */
class ScannedRead {
  private readonly gathered = new CacheEntries();
  /** Every piece left waiting in the text, to be taken out by the fill after the opening. */
  private readonly waiting = new WaitingPieces();
  private files: string[] | null = null;
  private wideEscaped = false;
  /** The last text entries were found in, and what their pieces are read from. */
  private lastText: string | null = null;
  private lastSource: TextSource | null = null;
  /** A text whose bytes, one a character, are at hand already (see `CacheTextParts.push`). */
  private offered: { text: string; bytes: Uint8Array } | null = null;

  constructor(
    private readonly fingerprint: () => string,
    /** Whether the pieces are read from the text's bytes, given back once all are taken out (see `CacheTextBytes`). */
    private readonly asBytes = false,
  ) {}

  /** Tells that `bytes` are `text`'s characters one a byte, should entries be found in it. */
  offer(text: string, bytes: Uint8Array | null): void {
    this.offered = bytes === null ? null : { text, bytes };
  }

  /** What the pieces waiting in `text` are read from. */
  private sourceOf(text: string): TextSource {
    if (!this.asBytes) return text;
    if (text === this.lastText) return this.lastSource!;
    const offered = this.offered;
    const source = offered !== null && offered.text === text && offered.bytes.length === text.length ? new CacheTextBytes(offered.bytes) : CacheTextBytes.of(text);
    if (source instanceof CacheTextBytes) this.waiting.hold(source);
    this.lastText = text;
    this.lastSource = source;
    return source;
  }

  readonly takeHead = (headText: string): boolean => {
    const head: unknown = JSON.parse(headText);
    if (!isCurrent(head, this.fingerprint())) return false;
    this.files = isTextList(head.files) ? head.files : null;
    this.wideEscaped = head[WIDE_ESCAPED_KEY] === true;
    return true;
  };

  readonly takeEntry: EntryTaker = (text, json, textStart, textEnd, listsStart, listsEnd, xStart, xEnd, frontmatterStart, frontmatterEnd) => {
    const waiting = this.waiting;
    const source = this.sourceOf(text);
    const apart = textStart < 0 ? null : new CachedText(source, textStart, textEnd, waiting);
    const listsApart = listsStart < 0 ? null : new CachedText(source, listsStart, listsEnd, waiting);
    const xApart = xStart < 0 ? null : new WaitingResolutions(source, xStart, xEnd, waiting);
    const frontmatterApart = frontmatterStart < 0 ? null : new CachedFrontmatter(source, frontmatterStart, frontmatterEnd, waiting);
    this.gathered.take(JSON.parse(json), apart, listsApart, xApart, frontmatterApart);
  };

  readonly takeValues: ValuesTaker = (text, numbers, base, strings, textAt, textStart, textEnd, listsStart, listsEnd, xStart, xEnd, frontmatterStart, frontmatterEnd) => {
    const waiting = this.waiting;
    const source = this.sourceOf(text);
    this.gathered.takeValues(
      numbers,
      base,
      strings,
      textAt,
      new CachedText(source, textStart, textEnd, waiting),
      new CachedText(source, listsStart, listsEnd, waiting),
      xStart < 0 ? null : new WaitingResolutions(source, xStart, xEnd, waiting),
      new CachedFrontmatter(source, frontmatterStart, frontmatterEnd, waiting),
    );
  };

  /** The cache read, once the scan of its whole text checked out. */
  result(): IndexCacheRead {
    this.lastText = this.lastSource = this.offered = null;
    awaitTakingOut(this.waiting);
    return { kind: "entries", entries: this.gathered.entries, records: this.gathered.records, files: this.files, wideEscaped: this.wideEscaped };
  }
}

/** A cache read from its outline without copying out note texts; null when the whole must be parsed to tell. */
function readScanned(text: string, fingerprint: string): IndexCacheRead | null {
  const read = new ScannedRead(() => fingerprint);
  try {
    // Each entry is taken as the scan finds it: no outline of them all is kept meanwhile.
    const scanned = scanIndexCacheEntries(text, read.takeHead, read.takeEntry);
    markStep("cache-scanned");
    return scanned ? read.result() : null;
  } catch {
    return null;
  }
}

/**
 * As `readIndexCache`, with the note list cut into `shares` shares outlined
 * side by side by `outlineElsewhere` (see `scanIndexCacheInShares`). Whatever
 * that cannot tell (damage, another layout, a share not outlined or outlined
 * wrongly) is read again by `readIndexCache`, from nothing gathered so far:
 * every outcome is the one it gives.
 */
export async function readIndexCacheInShares(
  text: string,
  fingerprint: string,
  outlineElsewhere: ShareOutliner,
  shares: number,
  pause?: () => Promise<void>,
): Promise<IndexCacheRead> {
  const read = new ScannedRead(() => fingerprint);
  let scanned: boolean;
  try {
    scanned = await scanIndexCacheInShares(text, read.takeHead, read.takeEntry, outlineElsewhere, shares, pause, read.takeValues);
  } catch {
    scanned = false;
  }
  if (!scanned) return readIndexCache(text, fingerprint);
  markStep("cache-scanned");
  return read.result();
}

/**
 * A cache text read as its parts come, in order: each part is scanned as it is
 * given, while the next ones are still on their way, rather than once the
 * whole text is in and joined. Nothing read is handed out before `finish`
 * tells that the whole text checks out; what it cannot tell is read whole.
 */
export class CacheTextParts {
  private readonly read: ScannedRead;
  private readonly scanner: PartScanner;

  /** `fingerprint` is asked for once the cache's head is in. */
  constructor(fingerprint: () => string) {
    // The parts are let go as soon as they are scanned: what waits in them is read from their bytes.
    this.read = new ScannedRead(fingerprint, true);
    this.scanner = new PartScanner(this.read.takeHead, this.read.takeEntry);
  }

  /**
   * Scans the next part of the text, its entries outlined elsewhere when
   * `outline` is given (see `PartScanner.push`). `bytes`, when given, are
   * the part's characters one a byte (every one of them ASCII), and are
   * kept in its place, handed over: they are not changed after.
   */
  push(part: string, outline: Int32Array | null = null, bytes: Uint8Array | null = null): void {
    this.read.offer(part, bytes);
    this.scanner.push(part, outline);
    this.read.offer(part, null);
  }

  /**
   * The cache as `readIndexCache` reads the whole text (every part given), or
   * null when only reading the whole text can tell: a damaged text, one laid
   * out otherwise, or of another version.
   */
  finish(): IndexCacheRead | null {
    const scanned = this.scanner.finish();
    markStep("cache-scanned");
    return scanned ? this.read.result() : null;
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
  return { kind: "entries", entries: gathered.entries, records: gathered.records, files, wideEscaped: parsed[WIDE_ESCAPED_KEY] === true };
}

/**
 * The bytes a piece of JSON text takes in the cache: in UTF-8, every code
 * unit above U+00FF written as its escape (see `escapeWide`).
 */
function cacheTextBytes(text: string): number {
  let bytes = text.length;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0x80) bytes += unit > 0xff ? UNIT_ESCAPE_BYTES - 1 : 1;
  }
  return bytes;
}

/** Any code unit above U+00FF. */
const WIDE_UNIT = /[\u0100-\uffff]/;
const WIDE_UNITS = /[\u0100-\uffff]/g;

function unitEscapeText(unit: string): string {
  return "\\u" + unit.charCodeAt(0).toString(16).padStart(4, "0");
}

/**
 * A piece of JSON text with every code unit above U+00FF escaped (`\uXXXX`,
 * a pair's halves each on its own): such characters stand only inside its
 * strings, where an escape means the same. A text read from a cache written
 * so holds only characters up to U+00FF, which the script engines keep in
 * one byte each, in place of two for the whole text (and every text sliced
 * from it) as soon as one character anywhere in it is wider.
 */
function escapeWide(text: string): string {
  return WIDE_UNIT.test(text) ? text.replace(WIDE_UNITS, unitEscapeText) : text;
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

/**
 * A note's links, headings and blocks written to the sink as the JSON string
 * of `encodeLists`'s text, value by value: no list of values, nor their text,
 * is made for it.
 */
function addLists(sink: CacheTextSink, links: readonly NoteLink[], headings: readonly HeadingInfo[], blocks: readonly BlockInfo[], content: string): void {
  sink.put('"[[');
  for (let i = 0; i < links.length; i++) {
    if (i > 0) sink.put(",");
    addLink(sink, links[i], content);
  }
  sink.put("],[");
  for (let i = 0; i < headings.length; i++) {
    const heading = headings[i];
    sink.put(i > 0 ? ",[" : "[");
    sink.putNumber(heading.level);
    sink.put(",");
    addPlace(sink, heading.text, content);
    sink.put(",");
    sink.putNumber(heading.line);
    if (!isPlainSlug(heading.slug, heading.text)) {
      sink.put(",");
      sink.putNestedJsonString(heading.slug);
    }
    sink.put("]");
  }
  sink.put("],[");
  for (let i = 0; i < blocks.length; i++) {
    const block = blocks[i];
    sink.put(i > 0 ? ",[" : "[");
    sink.putNestedJsonString(block.id);
    sink.put(",");
    sink.putNumber(block.line);
    sink.put(",");
    addPlace(sink, block.text, content);
    sink.put("]");
  }
  sink.put(']]"');
}

/**
 * Whether a heading's slug is the one its text alone gives (`plainSlug`),
 * found without making that slug for a text of ASCII letters, digits,
 * spaces, dashes and underscores (most headings): making it for every
 * heading was a third of the garbage a large vault's write left.
 */
function isPlainSlug(slug: string, text: string): boolean {
  if (typeof text !== "string") return slug === plainSlug(text);
  let start = 0;
  let end = text.length;
  for (let i = 0; i < end; i++) {
    const c = text.charCodeAt(i);
    const simple = (c >= 0x61 && c <= 0x7a) || (c >= 0x41 && c <= 0x5a) || (c >= 0x30 && c <= 0x39) || c === 0x20 || c === 0x5f || c === 0x2d;
    if (!simple) return slug === plainSlug(text);
  }
  // Such a text's slug: trimmed of its spaces, in lower case, each space a dash.
  while (start < end && text.charCodeAt(start) === 0x20) start++;
  while (end > start && text.charCodeAt(end - 1) === 0x20) end--;
  if (start === end) return slug === plainSlug("");
  if (slug.length !== end - start) return false;
  for (let i = start; i < end; i++) {
    const c = text.charCodeAt(i);
    const expected = c === 0x20 ? 0x2d : c >= 0x41 && c <= 0x5a ? c + 0x20 : c;
    if (slug.charCodeAt(i - start) !== expected) return false;
  }
  return true;
}

/** A text as `placeOf` keeps it, written within the lists' string. */
function addPlace(sink: CacheTextSink, text: string, content: string): void {
  const at = text.length > 0 ? content.indexOf(text) : -1;
  if (at >= 0) addPlaceAt(sink, at, text.length);
  else sink.putNestedJsonString(text);
}

/** A place `[start,length]` in a text. */
function addPlaceAt(sink: CacheTextSink, start: number, length: number): void {
  sink.put("[");
  sink.putNumber(start);
  sink.put(",");
  sink.putNumber(length);
  sink.put("]");
}

/** A link as `encodeLink` makes it, written within the lists' string. */
function addLink(sink: CacheTextSink, link: NoteLink, content: string): void {
  let flags = 0;
  if (link.kind === "markdown") flags |= LINK_MARKDOWN;
  if (link.embed) flags |= LINK_EMBED;
  if (link.external) flags |= LINK_EXTERNAL;
  const { start, end, raw, target } = link;
  const inText = start >= 0 && end <= content.length && end - start === raw.length ? content.startsWith(raw, start) : content.slice(start, end) === raw;
  sink.put("[");
  sink.putNumber(flags);
  sink.put(",");
  sink.putNumber(link.line);
  sink.put(",");
  sink.putNumber(start);
  sink.put(",");
  sink.putNumber(end);
  sink.put(",");
  // A target standing as written in the link's text is kept as its place there.
  const at = inText && target.length > 0 ? raw.indexOf(target) : -1;
  if (at >= 0) addPlaceAt(sink, at, target.length);
  else sink.putNestedJsonString(target);
  const subpath = link.subpath ?? null;
  const alias = link.alias ?? null;
  const size = link.size ?? null;
  // Values after the target are left out from the last one that is not null.
  const count = !inText ? 9 : size !== null ? 8 : alias !== null ? 7 : subpath !== null ? 6 : 5;
  if (count > 5) {
    sink.put(",");
    if (subpath === null) sink.put("null");
    else if (!addPlainSubpath(sink, subpath)) sink.putJsonInString(JSON.stringify(subpath));
  }
  if (count > 6) {
    sink.put(",");
    if (alias === null) sink.put("null");
    else sink.putNestedJsonString(alias);
  }
  if (count > 7) {
    sink.put(",");
    if (size === null) sink.put("null");
    else sink.putJsonInString(JSON.stringify(size));
  }
  if (count > 8) {
    sink.put(",");
    sink.putNestedJsonString(raw);
  }
  sink.put("]");
}

/**
 * A subpath of the parser's form (a heading's or a block's) written within the
 * lists' string as `JSON.stringify` writes it, without making its text; false,
 * and nothing written, for a subpath of any other form.
 */
function addPlainSubpath(sink: CacheTextSink, subpath: LinkSubpath): boolean {
  if (Object.getPrototypeOf(subpath) !== Object.prototype) return false;
  let only: string | null = null;
  for (const key in subpath) {
    if (only !== null) return false;
    only = key;
  }
  if ((only !== "heading" && only !== "block") || !hasOwn.call(subpath, only)) return false;
  const text: unknown = (subpath as Record<string, unknown>)[only];
  if (typeof text !== "string") return false;
  sink.put(only === "heading" ? '{\\"heading\\":' : '{\\"block\\":');
  sink.putNestedJsonString(text);
  sink.put("}");
  return true;
}

/** How many paths of the file table are encoded, or placed, between two pauses. */
const FILES_PER_STEP = 1000;
/** How many paths of the file table are compared with the last one's between two pauses. */
const FILES_COMPARED_PER_STEP = 20_000;
/** File tables placed so far, by every `FilePlaces`. */
let tablesPlaced = 0;

/**
 * The places of a file table's paths, kept from one cache write to the next:
 * a large vault's table holds tens of thousands of paths, mostly the same from
 * one write to the next, and making their map again is one of a write's longest steps.
 */
export class FilePlaces {
  private files: readonly string[] = [];
  private places = new Map<string, number>();
  /** Which table the places are of: a number no other table placed by any `FilePlaces` has. */
  table = 0;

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
    this.table = ++tablesPlaced;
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
 * Whether every note's link resolutions can be written as places in `files`:
 * each note fully resolved, every target among `files`. Pauses (yields) now
 * and then, so that a caller can let other work run. Lists that wait in the
 * cache's text are not decoded for it: they are written back as they are,
 * with as many resolutions as they were read with.
 */
function* resolutionsFit(notes: readonly IndexedNote[], places: ReadonlyMap<string, number>): Generator<void, boolean> {
  for (let n = 0; n < notes.length; n++) {
    const resolved = notes[n].resolved;
    if (resolved.length !== linkCountOf(notes[n].record)) return false;
    for (let i = 0; i < resolved.length; i++) {
      const path = resolved[i].path;
      if (path !== null && !places.has(path)) return false;
    }
    if (n % NOTES_PER_STEP === NOTES_PER_STEP - 1) yield;
  }
  return true;
}

/** Notes looked through between two pauses where each takes next to no work. */
const NOTES_PER_STEP = 64;

/**
 * A note's link resolutions written as its entry's `"x"` member: places in
 * the file table, a file's index, minus two and negated when the target was
 * a tie, -1 for no file (see `resolutionsFit`). Made when written rather than
 * kept for every note meanwhile.
 */
function addResolutions(sink: CacheTextSink, note: IndexedNote, places: ReadonlyMap<string, number>): void {
  sink.put(`,"x":[`);
  const resolved = note.resolved;
  for (let i = 0; i < resolved.length; i++) {
    if (i > 0) sink.put(",");
    const { path, ambiguous } = resolved[i];
    const place = path === null ? -1 : places.get(path)!;
    sink.putNumber(path === null || !ambiguous ? place : -place - 2);
  }
  sink.put("]");
}

/** The UTF-8 length of the JSON text of a list of texts, measured in steps. */
function* jsonTextListBytes(items: readonly string[]): Generator<void, number> {
  let bytes = 2 + Math.max(0, items.length - 1);
  for (let i = 0; i < items.length; i++) {
    bytes += jsonStringBytes(items[i]);
    if (i % FILES_PER_STEP === FILES_PER_STEP - 1) yield;
  }
  return bytes;
}

/** The JSON text of a list of texts written to the sink, in steps. */
function* addJsonTextList(sink: CacheTextSink, items: readonly string[]): Generator<void, void> {
  sink.put("[");
  for (let i = 0; i < items.length; i++) {
    if (i > 0) sink.put(",");
    sink.putJsonString(items[i]);
    if (i % FILES_PER_STEP === FILES_PER_STEP - 1) yield;
  }
  sink.put("]");
}

/** What writing the cache text answers. */
export interface IndexCacheText {
  text: string;
  written: number;
  skipped: number;
}

/** What writing the cache as bytes answers. */
export interface IndexCacheBytes {
  /**
   * The UTF-8 of the cache text in order, in pieces (none empty, each with a
   * buffer of its own); empty when they all went to a `PieceStream`.
   */
  pieces: Uint8Array<ArrayBuffer>[];
  /** Whether the pieces went to the stream given, from the first on. */
  streamed: boolean;
  written: number;
  skipped: number;
}

/**
 * Where the writer puts the cache text as it makes it, in order. It may pause
 * (yield) while it takes a text that may be long; short texts it takes at once.
 * Whatever it takes, it writes every code unit above U+00FF escaped (see `escapeWide`).
 */
interface CacheTextSink {
  add(text: string): Iterable<void>;
  /** A text as a JSON string, the same as `JSON.stringify` makes it. */
  addJsonString(text: string): Iterable<void>;
  /** A short text, taken at once. */
  put(text: string): void;
  /** A short text as a JSON string, taken at once. */
  putJsonString(text: string): void;
  /** A JSON text as it stands inside a JSON string (escaped, no quotes), taken at once. */
  putJsonInString(json: string): void;
  /** A short text's JSON string as it stands inside another JSON string (escaped twice, quotes included), taken at once. */
  putNestedJsonString(text: string): void;
  /** A number as `JSON.stringify` writes it in a list (null when not finite), taken at once. */
  putNumber(value: unknown): void;
  /** The UTF-8 bytes taken so far. */
  readonly bytes: number;
  /** Told, before the first text, about how many bytes the whole text will take. */
  expect?(bytes: number): void;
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
  bytes = 0;
  private group = "";

  add(text: string): Iterable<void> {
    this.put(text);
    return NO_PAUSES;
  }

  addJsonString(text: string): Iterable<void> {
    this.putJsonString(text);
    return NO_PAUSES;
  }

  put(text: string): void {
    this.group += escapeWide(text);
    this.bytes += cacheTextBytes(text);
    if (this.group.length >= GROUP_CHARS) this.flush();
  }

  putJsonString(text: string): void {
    this.put(JSON.stringify(text));
  }

  putJsonInString(json: string): void {
    this.put(JSON.stringify(json).slice(1, -1));
  }

  putNestedJsonString(text: string): void {
    this.putJsonInString(JSON.stringify(text));
  }

  putNumber(value: unknown): void {
    this.put(jsonNumber(value));
  }

  flush(): string {
    this.text += this.group;
    this.group = "";
    return this.text;
  }
}

/** A sink that keeps nothing, only counts the bytes: how a record is measured. */
class CacheMeasure implements CacheTextSink {
  bytes = 0;

  /** Starts counting anew: one measure serves a whole write. */
  reset(): this {
    this.bytes = 0;
    return this;
  }

  add(text: string): Iterable<void> {
    this.put(text);
    return NO_PAUSES;
  }

  addJsonString(text: string): Iterable<void> {
    this.putJsonString(text);
    return NO_PAUSES;
  }

  put(text: string): void {
    this.bytes += cacheTextBytes(text);
  }

  putJsonString(text: string): void {
    this.bytes += jsonStringBytes(text);
  }

  putJsonInString(json: string): void {
    this.bytes += jsonStringBytes(json) - 2;
  }

  putNestedJsonString(text: string): void {
    this.bytes += jsonStringBytes(text, true);
  }

  putNumber(value: unknown): void {
    this.bytes += typeof value === "number" && Number.isSafeInteger(value) ? integerDigits(value) : jsonNumber(value).length;
  }
}

/**
 * Where the pieces of a cache's bytes go as they are made, once the cache is
 * at least `fromBytes` large (a smaller one keeps its pieces).
 */
export interface PieceStream {
  fromBytes: number;
  push(piece: Uint8Array<ArrayBuffer>): void;
  /** Whether `push` copies the piece's bytes: the writer may then write its buffer again. */
  copies?: boolean;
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
/**
 * Bytes beyond its expected size that a cache taken in one buffer is given:
 * an escape is written only where the buffer has room for the longest, and a
 * record's size may come out a little other than last measured.
 */
const WHOLE_SLACK_BYTES = 4096;
/**
 * A part of its expected size that a cache taken in a kept buffer is given
 * beyond it (a thirty-second): the next write's cache, a little larger for
 * what the user wrote meanwhile, then still fits in the same buffer.
 */
const KEPT_HEADROOM_SHIFT = 5;
/** The longest text written byte by byte rather than through the encoder (far shorter than any piece). */
const ASCII_PUT_CHARS = 256;
/** Characters encoded between two pauses, for a note of many megabytes: well inside a slice. */
const ENCODE_STEP_CHARS = 256 * 1024;

/**
 * A buffer that a cache taken whole is written into, kept from one write to
 * the next by whoever writes the cache again and again. The buffer of a large
 * vault's cache is some hundreds of megabytes: allocated anew at every write,
 * it soon pushed the page's collector into marking the whole heap, in steps
 * and a final pause that each held the page for longer than a frame, in the
 * middle of the write. The bytes a write answers are a view of it, good until
 * the next write with it.
 */
export class CacheBuffer {
  bytes: Uint8Array<ArrayBuffer> | null = null;
}

/** What a finished sink writes into: nothing fits. */
const NO_BYTES = new Uint8Array(0);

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
  /** The bytes of the pieces before the current one. */
  private before = 0;

  /** Whether the pieces go to the stream. */
  streaming = false;
  private readonly pieceBytes: number;
  /** Whether the cache may be taken in one buffer of its expected size (pieces of no given size). */
  private readonly wholeAllowed: boolean;

  constructor(
    pieceBytes?: number,
    private readonly stream: PieceStream | null = null,
    private readonly kept: CacheBuffer | null = null,
  ) {
    this.pieceBytes = pieceBytes ?? CACHE_PIECE_BYTES;
    this.wholeAllowed = pieceBytes === undefined;
    // Room for the longest escape.
    if (this.pieceBytes < 8) throw new RangeError("pieces of at least eight bytes expected");
    const first = Math.min(FIRST_PIECE_BYTES, this.pieceBytes);
    // Where no stream may take the pieces, the buffer kept from the last write
    // takes the bytes from the first on (most likely the whole cache, see
    // `expect`): a new buffer, even a small one, allocated just after the last
    // write's bytes were let go of, made the page's collector take a long step
    // there and then.
    const keptBytes = this.wholeAllowed && stream === null ? kept?.bytes : null;
    this.buffer = keptBytes != null && keptBytes.length >= first ? keptBytes : new Uint8Array(first);
  }

  /**
   * A cache whose bytes stay here (no stream takes them) is taken in one
   * buffer of about its size, allocated once: made in pieces and joined, a
   * large cache's bytes were allocated twice, a piece at a time, and each new
   * buffer while the heap is large pushed its collector into another step of
   * marking the whole heap in the middle of a slice.
   */
  expect(bytes: number): void {
    if (!this.wholeAllowed || this.bytes > 0 || this.pieces.length > 0) return;
    if (this.stream !== null && bytes >= this.stream.fromBytes) return;
    if (bytes + WHOLE_SLACK_BYTES <= this.buffer.length) return;
    const kept = this.kept;
    // A buffer handed over to another thread is left with no bytes: it then fits nothing.
    if (kept?.bytes != null && bytes + WHOLE_SLACK_BYTES <= kept.bytes.length) {
      this.buffer = kept.bytes;
      return;
    }
    try {
      this.buffer = new Uint8Array(bytes + WHOLE_SLACK_BYTES + (kept === null ? 0 : bytes >> KEPT_HEADROOM_SHIFT));
      if (kept !== null) kept.bytes = this.buffer;
    } catch {
      // No room for it in one piece: the pieces of the usual size follow.
    }
  }

  /** The UTF-8 bytes taken so far. */
  get bytes(): number {
    return this.before + this.at;
  }

  put(text: string): void {
    if (!this.putAscii(text)) this.encode(escapeWide(text));
  }

  putJsonString(text: string): void {
    this.put('"');
    this.escape(text, 0, text.length);
    this.put('"');
  }

  putJsonInString(json: string): void {
    this.escape(json, 0, json.length);
  }

  /** An integer's digits are written as they are worked out: no text is made for it. */
  putNumber(value: unknown): void {
    if (typeof value !== "number" || !Number.isSafeInteger(value)) {
      this.put(jsonNumber(value));
      return;
    }
    const digits = integerDigits(value);
    if (this.at + digits > this.buffer.length) {
      this.put(String(value));
      return;
    }
    let rest = Math.abs(value);
    let at = this.at + digits;
    this.at = at;
    do {
      // Not `rest % 10`: times in milliseconds are past the integers the
      // script engines keep as such, and their remainder is a call into the C library.
      const next = Math.floor(rest / 10);
      this.buffer[--at] = 0x30 + (rest - next * 10);
      rest = next;
    } while (rest > 0);
    if (value < 0) this.buffer[at - 1] = 0x2d;
  }

  putNestedJsonString(text: string): void {
    this.put('\\"');
    this.escape(text, 0, text.length, true);
    this.put('\\"');
  }

  /**
   * Writes a short text of ASCII characters byte by byte, as most of the
   * writer's own texts are: no view of the buffer is made for it. False, and
   * nothing written, for any other text.
   */
  private putAscii(text: string): boolean {
    const length = text.length;
    // A text that would cross into the next piece is the encoder's to cut.
    if (length > ASCII_PUT_CHARS || this.at + length > this.buffer.length) return false;
    for (let i = 0; i < length; i++) if (text.charCodeAt(i) >= 0x80) return false;
    const buffer = this.buffer;
    let at = this.at;
    for (let i = 0; i < length; i++) buffer[at++] = text.charCodeAt(i);
    this.at = at;
    return true;
  }

  *add(text: string): Generator<void, void> {
    if (text.length <= ENCODE_STEP_CHARS) {
      this.encode(escapeWide(text));
      return;
    }
    // Never cut inside a surrogate pair.
    for (let from = 0; from < text.length; ) {
      let to = Math.min(text.length, from + ENCODE_STEP_CHARS);
      const last = text.charCodeAt(to - 1);
      if (to < text.length && last >= 0xd800 && last <= 0xdbff) to--;
      this.encode(escapeWide(text.slice(from, to)));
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

  /** The pieces kept, the last one cut to what it holds (none when they went to the stream). */
  finish(): Uint8Array<ArrayBuffer>[] {
    // A buffer nearly full is kept as it is, rather than copied to drop its last few bytes; so is one a copying stream takes,
    // and one kept for the next write.
    const kept = this.buffer.length - this.at <= WHOLE_SLACK_BYTES || this.stream?.copies === true || this.buffer === this.kept?.bytes;
    if (this.at > 0) this.pieces.push(kept ? this.buffer.subarray(0, this.at) : this.buffer.slice(0, this.at));
    this.before += this.at;
    this.buffer = NO_BYTES;
    this.at = 0;
    this.handOverOnceLarge();
    return this.pieces;
  }

  private nextPiece(): void {
    this.before += this.at;
    const used = this.buffer;
    this.pieces.push(used.subarray(0, this.at));
    this.at = 0;
    this.handOverOnceLarge();
    // A stream that copies what it is handed leaves the buffer free: one
    // buffer then takes every piece, and writing a large cache allocates
    // next to nothing that the page's collector would have to make up for.
    this.buffer = this.streaming && this.stream!.copies === true ? used : new Uint8Array(Math.min(used.length * 2, this.pieceBytes));
  }

  /** The pieces kept so far go to the stream, once the cache is large enough for it. */
  private handOverOnceLarge(): void {
    if (this.stream === null || this.before < this.stream.fromBytes) return;
    this.streaming = true;
    for (const piece of this.pieces) this.stream.push(piece);
    this.pieces.length = 0;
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
   * string, in UTF-8 (as `jsonStringBytes` measures them), or, `twice`, escaped
   * so and then again, as in a JSON string within a JSON string (as
   * `jsonStringBytes` measures them `twice`: the backslashes the first escape
   * makes are escaped by the second); answers where it stopped: past `to` when
   * a surrogate pair stands across it.
   */
  private escape(text: string, from: number, to: number, twice = false): number {
    // A quote or backslash escaped once is a backslash and itself, escaped again each.
    const markSlashes = twice ? 3 : 1;
    const escapeSlashes = twice ? 2 : 1;
    const most = twice ? NESTED_ESCAPE_BYTES : UNIT_ESCAPE_BYTES;
    let buffer = this.buffer;
    let at = this.at;
    let room = buffer.length - most;
    let i = from;
    for (; i < to; i++) {
      if (at > room) {
        this.at = at;
        this.nextPiece();
        buffer = this.buffer;
        at = 0;
        room = buffer.length - most;
      }
      const c = text.charCodeAt(i);
      if (c >= 0x20 && c < 0x80) {
        if (c === 0x22 || c === 0x5c) for (let k = 0; k < markSlashes; k++) buffer[at++] = 0x5c;
        buffer[at++] = c;
      } else if (c < 0x20) {
        for (let k = 0; k < escapeSlashes; k++) buffer[at++] = 0x5c;
        const short = SHORT_ESCAPES[c]!;
        if (short !== 0) buffer[at++] = short;
        else at = unitEscape(buffer, at, c);
      } else if (c <= 0xff) {
        buffer[at++] = 0xc0 | (c >> 6);
        buffer[at++] = 0x80 | (c & 0x3f);
      } else if (c < 0xd800 || c > 0xdfff || isPaired(text, i, c)) {
        // Wider characters, each half of a pair too, escaped once (as `escapeWide` escapes them):
        // the text stays one that the script engines keep in one byte a character.
        buffer[at++] = 0x5c;
        at = unitEscape(buffer, at, c);
      } else {
        // A lone surrogate, escaped as JSON escapes it.
        for (let k = 0; k < escapeSlashes; k++) buffer[at++] = 0x5c;
        at = unitEscape(buffer, at, c);
      }
    }
    this.at = at;
    return i;
  }
}

/** Whether the surrogate `unit` at `i` in a text is one half of a pair. */
function isPaired(text: string, i: number, unit: number): boolean {
  return unit <= 0xdbff ? i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00 : i > 0 && (text.charCodeAt(i - 1) & 0xfc00) === 0xd800;
}

/** The most bytes one code unit takes in a JSON string: `\uXXXX`. */
const UNIT_ESCAPE_BYTES = 6;
/** The most bytes one code unit takes in a JSON string within a JSON string: `\\uXXXX`. */
const NESTED_ESCAPE_BYTES = 7;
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

/**
 * The UTF-8 length of a text's JSON string, quotes included, as `JSON.stringify`
 * makes it; or, `twice`, of that string within another JSON string, as
 * `JSON.stringify` twice makes it (without the outer quotes); either with
 * every code unit above U+00FF then escaped (see `escapeWide`).
 */
function jsonStringBytes(text: string, twice = false): number {
  const mark = twice ? 4 : 2;
  const shortEscape = twice ? 3 : 2;
  const unitBytes = twice ? NESTED_ESCAPE_BYTES : UNIT_ESCAPE_BYTES;
  let bytes = mark;
  const length = text.length;
  for (let i = 0; i < length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0x20 && c < 0x80) bytes += c === 0x22 || c === 0x5c ? mark : 1;
    else if (c < 0x20) bytes += SHORT_ESCAPES[c] !== 0 ? shortEscape : unitBytes;
    else if (c <= 0xff) bytes += 2;
    else if (c < 0xd800 || c > 0xdfff) bytes += UNIT_ESCAPE_BYTES;
    else if (c <= 0xdbff && i + 1 < length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 2 * UNIT_ESCAPE_BYTES;
      i++;
    } else bytes += unitBytes;
  }
  return bytes;
}

/** The characters of a safe integer's text, its sign included. */
function integerDigits(value: number): number {
  let digits = value < 0 ? 2 : 1;
  for (let rest = Math.abs(value); rest >= 10; rest = Math.floor(rest / 10)) digits++;
  return digits;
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
  recordSizes = new RecordSizes(),
): Generator<void, { written: number; skipped: number }> {
  // A list is read as it is (never changed here): copying a large vault's notes was part of a write's first slice.
  const noteList: readonly IndexedNote[] = Array.isArray(notes) ? notes : [...notes];
  let places: ReadonlyMap<string, number> | null = null;
  if (files !== undefined) {
    const made = yield* filePlaces.update(files);
    if (yield* resolutionsFit(noteList, made)) places = made;
  }
  const head = `{"version":${INDEX_CACHE_VERSION},"fingerprint":${JSON.stringify(fingerprint)},"${WIDE_ESCAPED_KEY}":true,`;
  let headBytes = cacheTextBytes(head);
  if (places !== null) {
    const tableBytes = `"files":,`.length + (yield* jsonTextListBytes(files!));
    // A table that leaves no room for the notes is not worth its place.
    if ((headBytes + tableBytes) * 2 > maxBytes) places = null;
    else headBytes += tableBytes;
  }
  headBytes += `"notes":[`.length;
  const tail = "]}";
  let budget = maxBytes - headBytes - tail.length;
  // The first pass only measures, and keeps no text: every text it would make
  // is made while it is written, straight into the sink where it can be.
  recordSizes.begin(noteList.length);
  // Which notes are written, and each kept note's text as a member of its
  // entry, in UTF-8, measured here once: with the records' bytes it tells the
  // sink the whole cache's size before the first byte, so that it can take
  // them in one buffer. Whole numbers well within 32 bits: kept so, they are
  // never boxed while the writer waits between its steps.
  const scratch = recordSizes.takeScratch(noteList.length);
  const kept = scratch.kept;
  const textBytes = scratch.textBytes;
  const measure = new CacheMeasure();
  let written = 0;
  let skipped = 0;
  for (let n = 0; n < noteList.length; n++) {
    const note = noteList[n];
    // A stand-in record of a failed parse is parsed again next time, never kept.
    if (note.parseFailed) continue;
    const measured = measuredRecord(note, recordSizes);
    recordSizes.current[n] = measured;
    addEntryHead(measure.reset(), note);
    let cost = measure.bytes + measured.bytes + 1 + (written > 0 ? 1 : 0);
    if (places !== null) cost += resolutionBytes(measured, note, places, filePlaces.table, measure);
    if (measured.content === note.content) textBytes[n] = measured.contentBytes;
    if (n % NOTES_PER_STEP === NOTES_PER_STEP - 1) yield;
    if (cost > budget) {
      skipped++;
      continue;
    }
    budget -= cost;
    kept[n] = 1;
    written++;
  }
  markStep("cache-measured");
  if (sink.expect !== undefined) {
    // The texts go in, in order, as long as they fit, as below.
    let expected = maxBytes - budget;
    let rest = budget;
    for (let n = 0; n < noteList.length; n++) {
      if (kept[n] === 0) continue;
      const content = noteList[n].content;
      let cost = TEXT_MEMBER.length + 2 + content.length;
      if (cost <= rest) {
        if (textBytes[n] === 0) {
          textBytes[n] = TEXT_MEMBER.length + jsonStringBytes(content);
          const measured = recordSizes.current[n]!;
          measured.content = content;
          measured.contentBytes = textBytes[n];
        }
        cost = textBytes[n];
      }
      if (cost <= rest) {
        rest -= cost;
        expected += cost;
      }
      if (n % NOTES_PER_STEP === NOTES_PER_STEP - 1) yield;
    }
    sink.expect(expected);
  }
  sink.put(head);
  if (places !== null) {
    sink.put(`"files":`);
    yield* addJsonTextList(sink, files!);
    sink.put(",");
  }
  sink.put(`"notes":[`);
  let joined = 0;
  let stepFrom = sink.bytes;
  let stepNotes = 0;
  for (let n = 0; n < noteList.length; n++) {
    if (kept[n] === 0) continue;
    const note = noteList[n];
    if (joined > 0) sink.put(",");
    addEntryHead(sink, note);
    const from = sink.bytes;
    // The note's record may have changed since it was measured: it is written as it now stands.
    const listed = recordSizes.current[n];
    const measured = listed?.record === note.record ? listed : recordSizes.find(note.record);
    addRecord(sink, note, measured === undefined ? null : frontmatterKeys(measured));
    // Measured as it was the last time, unless its form came out otherwise.
    const bytes = sink.bytes - from;
    if (measured?.bytes !== bytes) {
      budget -= bytes - (measured?.bytes ?? 0);
      recordSizes.set(note.record, bytes);
    }
    if (places !== null) addResolutions(sink, note, places);
    // A text at least as long as what is left is not measured only to find that it does not fit
    // (nor measured again when it was before).
    const content = note.content;
    const shortest = TEXT_MEMBER.length + 2 + content.length;
    const cost = shortest > budget ? shortest : textBytes[n] > 0 ? textBytes[n] : TEXT_MEMBER.length + jsonStringBytes(content);
    if (cost <= budget) {
      budget -= cost;
      sink.put(TEXT_MEMBER);
      // Most texts are written at once, without a generator made for them.
      if (content.length <= ENCODE_STEP_CHARS) sink.putJsonString(content);
      else yield* sink.addJsonString(content);
    } else {
      skipped++;
    }
    sink.put("}");
    joined++;
    // A pause after some kilobytes, rather than after every note: each pause is
    // a little garbage (the writer's step, a look at the clock) of every note.
    if (sink.bytes - stepFrom >= WRITE_STEP_BYTES || ++stepNotes >= NOTES_PER_WRITE_STEP) {
      stepFrom = sink.bytes;
      stepNotes = 0;
      yield;
    }
  }
  sink.put(tail);
  recordSizes.end();
  recordSizes.giveBackScratch(scratch);
  return { written, skipped };
}

const TEXT_MEMBER = ',"c":';
/** Bytes of entries written between two pauses: a fraction of a millisecond's work. */
const WRITE_STEP_BYTES = 16 * 1024;
/** Entries written between two pauses at most, however short. */
const NOTES_PER_WRITE_STEP = 16;

/**
 * The record sizes are spread over this many maps: a map that grows past some
 * tens of thousands of keys builds its table anew in one go, which in WebKit
 * held the page for tens of milliseconds at a time, and a large vault's write
 * fills a map of every note's record.
 */
const SIZE_SHARDS = 32;

function sizeShards(): Map<unknown, MeasuredRecord>[] {
  return Array.from({ length: SIZE_SHARDS }, () => new Map<unknown, MeasuredRecord>());
}

/** A record's shard, from the last characters of its path (mostly what tells a folder's notes apart). */
function sizeShardOf(path: unknown): number {
  if (typeof path !== "string") return 0;
  const length = path.length;
  return (length + path.charCodeAt(length - 4) * 7 + path.charCodeAt(length - 5) * 3) & (SIZE_SHARDS - 1);
}

/**
 * A write's lists of a number for each note (see `RecordSizes.takeScratch`);
 * each at least as long as the write's notes, and zero up to them when taken.
 */
interface WriteScratch {
  /** 1 for each note written. */
  kept: Uint8Array;
  /** Each note's text's bytes as its entry's `"c"` member, 0 until measured. */
  textBytes: Int32Array;
}

/** Room for notes beyond a write's that its scratch is made with (a sixteenth): the next write, of a few more notes, takes the same. */
const SCRATCH_HEADROOM_SHIFT = 4;

/** The last record measured at a path, and its size. */
interface MeasuredRecord {
  record: NoteRecord;
  bytes: number;
  /** The keys of the record's frontmatter, once taken (see `frontmatterKeys`). */
  keys: readonly string[] | null;
  /** The note's text last measured at the path, and its size as its entry's `"c"` member. */
  content: string | null;
  contentBytes: number;
  /** The note's resolutions last measured at the path, the file table they were placed in (see `FilePlaces.table`) and their size. */
  resolved: readonly IndexedResolution[] | null;
  table: number;
  resolvedBytes: number;
}

const NO_KEYS: readonly string[] = [];

/**
 * The keys of a measured record's frontmatter where it is a mapping of no
 * prototype (as the parser makes them), in the order `for…in` gives them,
 * taken once for the record: going through such a mapping's keys makes a new
 * list of them each time, a list for nearly every note at every write. Null
 * for frontmatter of another form.
 */
function frontmatterKeys(measured: MeasuredRecord): readonly string[] | null {
  if (measured.keys !== null) return measured.keys;
  const frontmatter: unknown = measured.record.frontmatter;
  if (typeof frontmatter !== "object" || frontmatter === null || Object.getPrototypeOf(frontmatter) !== null) return null;
  const keys = Object.keys(frontmatter);
  measured.keys = keys.length === 0 ? NO_KEYS : keys;
  return measured.keys;
}

/**
 * Sizes kept for paths no longer written, beyond the paths a write has, that
 * make the next write keep only its own: a sixteenth of them and a few more.
 */
const STALE_SIZES_SHIFT = 4;
const STALE_SIZES_SLACK = 256;

/**
 * How long each record's cached form is in UTF-8, kept from one write to the
 * next: a record never changes (a changed note gets a new one), and measuring
 * every record again is most of a write's work. The size is kept by the
 * note's path and updated in place when its record changes, so that a write
 * of a vault where few notes changed allocates next to nothing for it: filling
 * new maps for every write left the page's collector megabytes of tables to
 * copy in the middle of a write. Paths no longer written are let go once they
 * are more than a few (see `begin`). A plain map, not a weak one: a weak map of
 * every note would make each of the heap's full collections longer.
 */
export class RecordSizes {
  private kept = sizeShards();
  private count = 0;
  /** The maps a write fills anew, when the kept ones hold too many paths it no longer has. */
  private fresh: Map<unknown, MeasuredRecord>[] | null = null;
  private freshCount = 0;

  /**
   * What is kept of each note's record in the order of the notes being
   * written, as the write measured them (a note it leaves out keeps the entry
   * of an earlier write). Kept from write to write, written over.
   */
  readonly current: MeasuredRecord[] = [];

  /** Starts a write of `notes` notes. */
  begin(notes: number): void {
    if (this.current.length > notes) this.current.length = notes;
    const stale = this.count > notes + (notes >> STALE_SIZES_SHIFT) + STALE_SIZES_SLACK;
    this.fresh = stale ? sizeShards() : null;
    this.freshCount = 0;
  }

  get(record: NoteRecord): number | undefined {
    return this.find(record)?.bytes;
  }

  /** What was measured of this very record, if anything. */
  find(record: NoteRecord): MeasuredRecord | undefined {
    const shard = sizeShardOf(record.path);
    const measured = this.fresh?.[shard]!.get(record.path) ?? this.kept[shard]!.get(record.path);
    return measured?.record === record ? measured : undefined;
  }

  set(record: NoteRecord, bytes: number): MeasuredRecord {
    const shard = sizeShardOf(record.path);
    const fresh = this.fresh;
    const map = fresh === null ? this.kept[shard]! : fresh[shard]!;
    const measured = map.get(record.path);
    if (measured !== undefined) {
      if (measured.record !== record) measured.keys = null;
      measured.record = record;
      measured.bytes = bytes;
      return measured;
    }
    // A size already measured at the path is taken over rather than allocated again.
    const before = fresh === null ? undefined : this.kept[shard]!.get(record.path);
    if (before !== undefined) {
      if (before.record !== record) before.keys = null;
      before.record = record;
      before.bytes = bytes;
    }
    const kept = before ?? { record, bytes, keys: null, content: null, contentBytes: 0, resolved: null, table: -1, resolvedBytes: 0 };
    map.set(record.path, kept);
    if (fresh === null) this.count++;
    else this.freshCount++;
    return kept;
  }

  /** The scratch the last write gave back, for the next to take. */
  private scratch: WriteScratch | null = null;

  /**
   * Scratch lists for a write of `notes` notes, zeroed up to them: those of
   * the last write where they are long enough. Every typed array allocated
   * is memory outside the heap that the script engine accounts for, and with
   * a large write's bytes just let go of, each one made the page's collector
   * take a step of marking (tens of milliseconds) right there. Taken, they
   * are no one else's until given back: a write that runs beside another, or
   * one that failed and never gave them back, only makes new ones.
   */
  takeScratch(notes: number): WriteScratch {
    const scratch = this.scratch;
    this.scratch = null;
    if (scratch === null || scratch.kept.length < notes) {
      const length = notes + (notes >> SCRATCH_HEADROOM_SHIFT);
      return { kept: new Uint8Array(length), textBytes: new Int32Array(length) };
    }
    scratch.kept.fill(0, 0, notes);
    scratch.textBytes.fill(0, 0, notes);
    return scratch;
  }

  /** Keeps a write's scratch for the next write. */
  giveBackScratch(scratch: WriteScratch): void {
    this.scratch = scratch;
  }

  /** Ends a write: a write that filled new maps keeps only them. */
  end(): void {
    if (this.fresh === null) return;
    this.kept = this.fresh;
    this.count = this.freshCount;
    this.fresh = null;
  }
}

/** A note's entry up to its record: `{"s":…,"m":…,"bs":…,"bl":…,"r":`. */
function addEntryHead(sink: CacheTextSink, note: IndexedNote): void {
  sink.put(`{"s":`);
  sink.putNumber(note.record.size);
  sink.put(`,"m":`);
  sink.putNumber(note.record.mtimeMs);
  sink.put(`,"bs":`);
  sink.putNumber(note.bodyStart);
  sink.put(`,"bl":`);
  sink.putNumber(note.bodyStartLine);
  sink.put(`,"r":`);
}

/** The JSON text of a note's compact record. */
function recordJson(note: IndexedNote): string {
  const record = encodeRecord(note.record, note.content);
  return needsReplacer(note.record.frontmatter) ? JSON.stringify(record, dataReplacer) : JSON.stringify(record);
}

/** What is kept of a note's record: its size in UTF-8 as last measured, or measured now. */
function measuredRecord(note: IndexedNote, sizes: RecordSizes): MeasuredRecord {
  let bytes = sizes.get(note.record);
  if (bytes === undefined) {
    const measure = new CacheMeasure();
    addRecord(measure, note);
    bytes = measure.bytes;
  }
  return sizes.set(note.record, bytes);
}

/**
 * The UTF-8 length of a note's `"x"` member (see `addResolutions`), as last
 * measured for the same resolutions in the same file table, or measured now
 * with `measure`: the resolutions of most notes stay as they are from one
 * write to the next, and measuring every link's place was a tenth of a write's work.
 */
function resolutionBytes(measured: MeasuredRecord, note: IndexedNote, places: ReadonlyMap<string, number>, table: number, measure: CacheMeasure): number {
  if (measured.resolved !== note.resolved || measured.table !== table) {
    const from = measure.bytes;
    addResolutions(measure, note, places);
    measured.resolved = note.resolved;
    measured.table = table;
    measured.resolvedBytes = measure.bytes - from;
  }
  return measured.resolvedBytes;
}

function isEmpty(value: object): boolean {
  for (const _ in value) return false;
  return true;
}

const hasOwn = Object.prototype.hasOwnProperty;

/** Whether `JSON.stringify` leaves a member of this value out (or writes null for it in a list). */
function isSkipped(value: unknown): boolean {
  return value === undefined || typeof value === "function" || typeof value === "symbol";
}

/** A tagged value as `dataReplacer` makes it: `{"<key>":"<text>"}`. */
function addTagged(sink: CacheTextSink, key: string, text: string): void {
  sink.put("{");
  sink.putJsonString(key);
  sink.put(":");
  sink.putJsonString(text);
  sink.put("}");
}

/** One-digit texts, so that a date's digits are written without making a text for them. */
const DIGITS = Array.from({ length: 10 }, (_, digit) => String(digit));

/** `value`'s last `width` decimal digits, leading zeros included. */
function putDigits(sink: CacheTextSink, value: number, width: number): void {
  for (let unit = 10 ** (width - 1); unit >= 1; unit /= 10) sink.put(DIGITS[Math.floor(value / unit) % 10]!);
}

/**
 * A date tagged as `dataReplacer` tags it, its ISO text written digit by
 * digit: the frontmatter of most notes holds a date, and the text of each was
 * garbage of every write. A date of a year past four digits is written from
 * its text, and one that is no date fails as its text does.
 */
function addDate(sink: CacheTextSink, date: Date): void {
  const year = date.getUTCFullYear();
  if (!(year >= 0 && year <= 9999)) {
    addTagged(sink, DATE_KEY, date.toISOString());
    return;
  }
  sink.put("{");
  sink.putJsonString(DATE_KEY);
  sink.put(':"');
  putDigits(sink, year, 4);
  sink.put("-");
  putDigits(sink, date.getUTCMonth() + 1, 2);
  sink.put("-");
  putDigits(sink, date.getUTCDate(), 2);
  sink.put("T");
  putDigits(sink, date.getUTCHours(), 2);
  sink.put(":");
  putDigits(sink, date.getUTCMinutes(), 2);
  sink.put(":");
  putDigits(sink, date.getUTCSeconds(), 2);
  sink.put(".");
  putDigits(sink, date.getUTCMilliseconds(), 3);
  sink.put('Z"}');
}

/**
 * Frontmatter data written to the sink as `JSON.stringify` writes it (with
 * `dataReplacer` where the data needs it): its texts escaped straight into
 * the sink and each mapping's keys gone through once. Looking through every
 * note's frontmatter for dates and then stringifying it was most of the
 * garbage a write left. Values of any form but the parser's (texts, numbers,
 * true and false, null, dates, plain lists and mappings) are written by
 * `JSON.stringify` itself.
 */
function addData(sink: CacheTextSink, value: unknown): void {
  if (typeof value === "string") {
    sink.putJsonString(value);
  } else if (typeof value === "number") {
    if (Number.isFinite(value)) sink.putNumber(value);
    else addTagged(sink, NUMBER_KEY, String(value));
  } else if (typeof value === "boolean") {
    sink.put(value ? "true" : "false");
  } else if (value === null) {
    sink.put("null");
  } else if (value instanceof Date) {
    addDate(sink, value);
  } else if (typeof value !== "object" || typeof (value as { toJSON?: unknown }).toJSON === "function") {
    sink.put(needsReplacer(value) ? JSON.stringify(value, dataReplacer) : JSON.stringify(value));
  } else if (Array.isArray(value) && Object.getPrototypeOf(value) === Array.prototype) {
    sink.put("[");
    for (let i = 0; i < value.length; i++) {
      if (i > 0) sink.put(",");
      const item: unknown = value[i];
      if (isSkipped(item)) sink.put("null");
      else addData(sink, item);
    }
    sink.put("]");
  } else if (!Array.isArray(value) && (Object.getPrototypeOf(value) === Object.prototype || Object.getPrototypeOf(value) === null)) {
    sink.put("{");
    let first = true;
    for (const key in value) {
      if (!hasOwn.call(value, key)) continue;
      const item: unknown = (value as Record<string, unknown>)[key];
      if (isSkipped(item)) continue;
      if (!first) sink.put(",");
      first = false;
      sink.putJsonString(key);
      sink.put(":");
      addData(sink, item);
    }
    sink.put("}");
  } else {
    sink.put(needsReplacer(value) ? JSON.stringify(value, dataReplacer) : JSON.stringify(value));
  }
}

/** A mapping of no prototype written as `addData` writes it, its keys (as `frontmatterKeys` took them) given. */
function addMapping(sink: CacheTextSink, value: Record<string, unknown>, keys: readonly string[]): void {
  sink.put("{");
  let first = true;
  for (let i = 0; i < keys.length; i++) {
    const key = keys[i]!;
    const item = value[key];
    if (isSkipped(item)) continue;
    if (!first) sink.put(",");
    first = false;
    sink.putJsonString(key);
    sink.put(":");
    addData(sink, item);
  }
  sink.put("}");
}

function isTextArray(value: unknown): value is readonly string[] {
  if (!Array.isArray(value)) return false;
  for (let i = 0; i < value.length; i++) if (typeof value[i] !== "string") return false;
  return true;
}

/** A number as `JSON.stringify` writes it in a list. */
function jsonNumber(value: unknown): string {
  return typeof value === "number" && Number.isFinite(value) ? String(value) : "null";
}

/**
 * A note's compact record written to the sink, the same text as
 * `recordJson` makes: its texts are escaped straight into the sink, and no
 * record object or JSON text of it is made. A record of unusual form is
 * written as `recordJson` makes it. Written at once: only a note's text is
 * long enough to be worth pausing within.
 */
function addRecord(sink: CacheTextSink, note: IndexedNote, keys: readonly string[] | null = null): void {
  const record = note.record;
  const { path, name, category, title, aliases, tags, frontmatter } = record;
  const plain =
    typeof path === "string" &&
    typeof name === "string" &&
    typeof category === "string" &&
    typeof title === "string" &&
    isTextArray(aliases) &&
    isTextArray(tags) &&
    typeof frontmatter === "object" &&
    frontmatter !== null &&
    !Array.isArray(frontmatter);
  if (!plain) {
    sink.put(recordJson(note));
    return;
  }
  sink.put(`{"path":`);
  sink.putJsonString(path);
  sink.put(`,"name":`);
  sink.putJsonString(name);
  sink.put(`,"category":`);
  sink.putJsonString(category);
  sink.put(`,"title":`);
  sink.putJsonString(title);
  sink.put(`,"aliases":[`);
  for (let i = 0; i < aliases.length; i++) {
    if (i > 0) sink.put(",");
    sink.putJsonString(aliases[i]);
  }
  sink.put(`],"tags":[`);
  for (let i = 0; i < tags.length; i++) {
    if (i > 0) sink.put(",");
    sink.putJsonString(tags[i]);
  }
  sink.put(`],"frontmatter":`);
  // Written as `JSON.stringify` writes it, except that a mapping of no keys of its own to write is always `{}`.
  const form = Object.getPrototypeOf(frontmatter);
  if (keys !== null && form === null) addMapping(sink, frontmatter as Record<string, unknown>, keys);
  else if (form === Object.prototype || form === null) addData(sink, frontmatter);
  else sink.put(isEmpty(frontmatter) ? "{}" : needsReplacer(frontmatter) ? JSON.stringify(frontmatter, dataReplacer) : JSON.stringify(frontmatter));
  sink.put(`,"lists":`);
  // Lists not decoded since they were made or read are written as they are.
  const pending = listsOf(record)?.pendingText ?? null;
  if (pending !== null) sink.putJsonString(pending);
  else addLists(sink, record.links, record.headings, record.blocks ?? [], note.content);
  sink.put(`,"n":[`);
  sink.putNumber(record.taskTotal);
  sink.put(",");
  sink.putNumber(record.taskDone);
  sink.put(",");
  sink.putNumber(record.wordCount);
  sink.put(",");
  sink.putNumber(record.charCount);
  sink.put(",");
  sink.putNumber(linkCountOf(record));
  sink.put("]}");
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
 * other work (null when it does not). `filePlaces` keeps the file table's places for the next write,
 * `recordSizes` the records' sizes; given a `stream`, a large cache's pieces go there as they are made.
 * Given a `buffer`, a cache taken whole is written into its bytes where they
 * are large enough, else into new ones it keeps for the next write.
 */
export async function writeIndexCacheSliced(
  notes: Iterable<IndexedNote>,
  fingerprint: string,
  pause: () => Promise<void> | null,
  maxBytes = INDEX_CACHE_MAX_BYTES,
  files?: readonly string[],
  filePlaces?: FilePlaces,
  pieceBytes?: number,
  recordSizes?: RecordSizes,
  stream?: PieceStream,
  buffer?: CacheBuffer,
): Promise<IndexCacheBytes> {
  const sink = new CacheBytes(pieceBytes, stream, buffer);
  const writer = indexCacheWriter(notes, fingerprint, maxBytes, sink, files, filePlaces, recordSizes);
  for (;;) {
    const step = writer.next();
    if (step.done) return { pieces: sink.finish(), streamed: sink.streaming, ...step.value };
    // Only the pauses are awaited, not a settled promise after every step.
    const pausing = pause();
    if (pausing !== null) await pausing;
  }
}
