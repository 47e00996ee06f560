import {
  baseName,
  fileCategory,
  type FileCategory,
  type FileEntry,
} from "@corvane/shared-types";
import { parseNote, type BlockInfo, type HeadingInfo, type NoteLink, type ParsedNote } from "@corvane/markdown";

/** The index's record of every indexed file. */
export interface IndexedFile {
  readonly path: string;
  readonly name: string;
  readonly stem: string;
  readonly ext: string;
  readonly folder: string;
  readonly category: FileCategory;
  readonly size: number;
  readonly mtimeMs: number;
  readonly ctimeMs: number;
}

/** The index's record of a note: its file record and what the parser found in it. */
export interface NoteRecord extends IndexedFile {
  readonly title: string;
  readonly aliases: readonly string[];
  readonly tags: readonly string[];
  readonly frontmatter: Readonly<Record<string, unknown>>;
  readonly links: readonly Readonly<NoteLink>[];
  readonly headings: readonly Readonly<HeadingInfo>[];
  readonly blocks: readonly Readonly<BlockInfo>[];
  readonly taskTotal: number;
  readonly taskDone: number;
  readonly wordCount: number;
  readonly charCount: number;
  readonly createdMs: number;
}

/** One link's resolution as last computed: the target path (or null) and whether it was a tie. */
export interface IndexedResolution {
  path: string | null;
  ambiguous: boolean;
}

/** The store's entry for a note. */
export interface IndexedNote {
  record: NoteRecord;
  content: string;
  bodyStart: number;
  bodyStartLine: number;
  /** One entry per link of `record.links`, in the same order. */
  resolved: IndexedResolution[];
  /**
   * The distinct link keys of the note's links. The store works them out from
   * `record.links` when it needs them and leaves this list empty.
   */
  linkKeys: string[];
  /** The parser failed inside on this text: the record is a stand-in that no cache keeps. */
  parseFailed?: boolean;
}

/** The index record of a file at `path` with the given entry. */
export function makeIndexedFile(path: string, entry: Pick<FileEntry, "size" | "mtimeMs" | "ctimeMs">): IndexedFile {
  // As `baseName`, `stemName`, `extName` and `parentPath` give them, the path
  // looked through once: an opening makes one of these for every file.
  const slash = path.lastIndexOf("/");
  const name = slash < 0 ? path : path.slice(slash + 1);
  const dot = name.lastIndexOf(".");
  return {
    path,
    name,
    stem: dot <= 0 ? name : name.slice(0, dot),
    ext: dot <= 0 ? "" : name.slice(dot + 1).toLowerCase(),
    folder: slash < 0 ? "" : path.slice(0, slash),
    category: fileCategory(name),
    size: entry.size,
    mtimeMs: entry.mtimeMs,
    ctimeMs: entry.ctimeMs,
  };
}

/** The frontmatter keys that may hold a note's creation time, in the order they are tried. */
const CREATED_KEYS = ["created", "date_created", "created-at"] as const;
/** Numbers above this are milliseconds; smaller ones are other things (20240105 is a date). */
const MIN_MILLISECONDS_VALUE = 100_000_000_000;

/**
 * A note's creation time: the first of the created keys that is present and not
 * null decides (a date, an ISO date or date-time text, or a number of
 * milliseconds); anything unusable gives the file's creation time.
 */
export function createdMsOf(frontmatter: Record<string, unknown>, ctimeMs: number): number {
  for (const key of CREATED_KEYS) {
    if (!Object.prototype.hasOwnProperty.call(frontmatter, key)) continue;
    const value = frontmatter[key];
    if (value === null || value === undefined) continue;
    return timeOfCreatedValue(value) ?? ctimeMs;
  }
  return ctimeMs;
}

function timeOfCreatedValue(value: unknown): number | null {
  if (value instanceof Date) {
    const time = value.getTime();
    return Number.isFinite(time) ? time : null;
  }
  if (typeof value === "string") {
    const text = value.trim();
    if (text === "" || !/^\d{4}-\d{2}-\d{2}/.test(text)) return null;
    // The platform parser reads a date alone as midnight UTC and a zone-less date-time as local time.
    const time = Date.parse(text);
    return Number.isFinite(time) ? time : null;
  }
  if (typeof value === "number" && Number.isFinite(value) && value > MIN_MILLISECONDS_VALUE) return value;
  return null;
}

/** How many of a parsed note's tasks are marked done. */
export function doneTaskCount(parsed: ParsedNote): number {
  let done = 0;
  for (const task of parsed.tasks) if (task.done) done++;
  return done;
}

/** A note's text parsed for the path it has. */
export function parseAt(text: string, path: string): ParsedNote {
  return parseNote(text, { path });
}

/** The record of a note: its file record and the parser's findings. */
export function makeNoteRecord(file: IndexedFile, parsed: ParsedNote): NoteRecord {
  // Spelled out rather than spread: one fixed shape for every record is markedly faster to build.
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
    // Copies of the exact size: the parser's lists grew by pushing and keep spare room.
    title: parsed.title,
    aliases: parsed.aliases.slice(),
    tags: parsed.tags.slice(),
    frontmatter: parsed.frontmatter,
    links: parsed.links.slice(),
    headings: parsed.headings.slice(),
    blocks: parsed.blocks.slice(),
    taskTotal: parsed.tasks.length,
    taskDone: doneTaskCount(parsed),
    wordCount: parsed.wordCount,
    charCount: parsed.charCount,
    createdMs: createdMsOf(parsed.frontmatter, file.ctimeMs),
  };
}

/**
 * The keys a link can meet a file under: its target's last segment in lower
 * case, with and without ".md". External links and empty targets have none.
 */
export function linkKeysOf(link: Pick<NoteLink, "target" | "external">): string[] {
  if (link.external || link.target === "") return [];
  const target = link.target.replace(/\\/g, "/").trim();
  const last = baseName(target).toLowerCase();
  if (last === "") return [];
  if (last.endsWith(".md")) {
    const bare = last.slice(0, -3);
    return bare === "" ? [last] : [bare, last];
  }
  return [last, last + ".md"];
}

/** The keys a file answers to: its lower-case name, for a note its stem, and its aliases. */
export function fileKeysOf(file: IndexedFile, aliases: readonly string[] = []): string[] {
  const keys = new Set<string>([file.name.toLowerCase()]);
  if (file.category === "note") keys.add(file.stem.toLowerCase());
  for (const alias of aliases) keys.add(alias.toLowerCase());
  return [...keys];
}

const CONTEXT_MAX = 240;
const CONTEXT_LEAD = 100;
const CONTEXT_WINDOW = 220;

/**
 * The line (or lines) around a span of a note, trimmed; a very long line is cut
 * to a window around the span with ellipses. Backlink and mention contexts.
 */
export function contextLine(content: string, start: number, end: number): string {
  const lineStart = content.lastIndexOf("\n", start - 1) + 1;
  let lineEnd = content.indexOf("\n", end);
  if (lineEnd < 0) lineEnd = content.length;
  let line = content.slice(lineStart, lineEnd);
  if (line.endsWith("\r")) line = line.slice(0, -1);
  const trimmed = line.trim();
  if (trimmed.length <= CONTEXT_MAX) return trimmed;
  const skip = Math.max(0, start - lineStart - CONTEXT_LEAD);
  return (skip > 0 ? "…" : "") + line.slice(skip, skip + CONTEXT_WINDOW).trim() + "…";
}
