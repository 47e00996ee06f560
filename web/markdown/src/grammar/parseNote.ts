import { reportMarkdownFailure } from "../failureWarnings";
import { parseFrontmatter } from "./frontmatter";
import { parseWikilink } from "./links";
import { inlineToPlainText } from "./plainText";
import { scanMarkdown } from "./scanner";
import { HeadingSlugger } from "./slugs";
import { normalizeTag } from "./tags";
import type { FrontmatterData, NoteLink, ParsedNote } from "./types";
import { countWords } from "./wordCount";

/** Options of `parseNote`. */
export interface ParseNoteOptions {
  /** The note's vault path; its stem is the title of last resort. */
  path?: string;
}

/** The file name without its last extension; a name whose only dot leads keeps it. */
export function pathStem(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

function emptyRecord(text: string, path: string): ParsedNote {
  return {
    frontmatter: Object.create(null),
    frontmatterRaw: null,
    frontmatterError: null,
    bodyStart: text.charCodeAt(0) === 0xfeff ? 1 : 0,
    bodyStartLine: 0,
    title: pathStem(path),
    aliases: [],
    tags: [],
    inlineTags: [],
    links: [],
    headings: [],
    blocks: [],
    tasks: [],
    wordCount: 0,
    charCount: 0,
  };
}

function keysNamed(data: FrontmatterData, first: string, second: string): string[] {
  return Object.keys(data).filter((key) => {
    const lower = key.toLowerCase();
    return lower === first || lower === second;
  });
}

function scalarText(value: unknown): string | null {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return null;
}

/** The aliases a note's frontmatter declares under "aliases" or "alias". */
export function frontmatterAliases(data: FrontmatterData): string[] {
  const seen = new Set<string>();
  const aliases: string[] = [];
  const add = (value: string): void => {
    const alias = value.trim();
    if (alias !== "" && !seen.has(alias)) {
      seen.add(alias);
      aliases.push(alias);
    }
  };
  for (const key of keysNamed(data, "aliases", "alias")) {
    const value = data[key];
    if (typeof value === "string") add(value);
    else if (typeof value === "number") add(String(value));
    else if (Array.isArray(value)) {
      for (const element of value) {
        const text = scalarText(element);
        if (text !== null) add(text);
      }
    }
  }
  return aliases;
}

/** The normalised tags a note's frontmatter declares under "tags" or "tag". */
export function frontmatterTags(data: FrontmatterData): string[] {
  const seen = new Set<string>();
  const tags: string[] = [];
  const add = (piece: string): void => {
    const trimmed = piece.trim();
    if (trimmed === "") return;
    const tag = normalizeTag(trimmed);
    if (tag !== "" && !seen.has(tag)) {
      seen.add(tag);
      tags.push(tag);
    }
  };
  for (const key of keysNamed(data, "tags", "tag")) {
    const value = data[key];
    if (typeof value === "string") {
      for (const piece of value.includes(",") ? value.split(",") : value.split(/\s+/)) add(piece);
    } else if (typeof value === "number") {
      add(String(value));
    } else if (Array.isArray(value)) {
      for (const element of value) {
        if (typeof element === "string") for (const piece of element.split(",")) add(piece);
        else if (typeof element === "number" || typeof element === "boolean") add(String(element));
      }
    }
  }
  return tags;
}

/** Wikilinks written in the frontmatter's YAML text; lines are numbered from 1, the line after the opening fence. */
export function frontmatterWikilinks(text: string, rawStart: number, rawEnd: number): NoteLink[] {
  const links: NoteLink[] = [];
  let line = 1;
  let lineStart = rawStart;
  // The next "[[" at or after the current line, carried from line to line so
  // that no line searches the rest of the note again (-1: there is none).
  let found = text.indexOf("[[", rawStart);
  while (lineStart <= rawEnd) {
    if (found >= 0 && found < lineStart) found = text.indexOf("[[", lineStart);
    if (found < 0 || found >= rawEnd) break;
    let lineEnd = text.indexOf("\n", lineStart);
    if (lineEnd < 0 || lineEnd > rawEnd) lineEnd = rawEnd;
    if (found >= lineEnd) {
      // Nothing on this line: on to the next, counting it.
      if (lineEnd >= rawEnd) break;
      lineStart = lineEnd + 1;
      line++;
      continue;
    }
    let first = lineStart;
    while (first < lineEnd && (text[first] === " " || text[first] === "\t")) first++;
    if (text[first] !== "#") {
      while (found >= 0 && found < lineEnd) {
        const start = found > lineStart && text[found - 1] === "!" ? found - 1 : found;
        const link = parseWikilink(text, start, lineEnd, line);
        if (link) {
          links.push(link);
          found = text.indexOf("[[", link.end);
        } else {
          found = text.indexOf("[[", found + 1);
        }
      }
    }
    if (lineEnd >= rawEnd) break;
    lineStart = lineEnd + 1;
    line++;
  }
  return links;
}

function frontmatterTitle(data: FrontmatterData): string | null {
  for (const key of Object.keys(data)) {
    if (key.toLowerCase() !== "title") continue;
    const value = data[key];
    if (typeof value === "string" || (typeof value === "number" && Number.isFinite(value))) {
      const title = String(value).trim();
      if (title !== "") return title;
    }
  }
  return null;
}

/** The links of a note: those written in valid frontmatter, then those of its body. */
function linksOf(text: string, info: ReturnType<typeof parseFrontmatter>, bodyLinks: readonly NoteLink[]): NoteLink[] {
  const links = info.exists && info.error === null ? frontmatterWikilinks(text, info.rawStart, info.rawEnd) : [];
  for (const link of bodyLinks) links.push(link);
  return links;
}

function parse(text: string, path: string): ParsedNote {
  const info = parseFrontmatter(text);
  const valid = info.exists && info.error === null;
  const scan = scanMarkdown(text, info.bodyStart, info.bodyStartLine);

  const slugger = new HeadingSlugger();
  for (const heading of scan.headings) {
    heading.text = inlineToPlainText(heading.text);
    heading.slug = slugger.slug(heading.text);
  }

  let title = valid ? frontmatterTitle(info.data) : null;
  if (title === null) {
    const heading = scan.headings.find((candidate) => candidate.level === 1 && candidate.text !== "");
    title = heading ? heading.text : pathStem(path);
  }

  const tags = valid ? frontmatterTags(info.data) : [];
  const seenTags = new Set(tags);
  for (const inline of scan.tags) {
    if (!seenTags.has(inline.tag)) {
      seenTags.add(inline.tag);
      tags.push(inline.tag);
    }
  }

  const links = linksOf(text, info, scan.links);

  const counts = countWords(text, info.bodyStart);
  return {
    frontmatter: valid ? info.data : Object.create(null),
    frontmatterRaw: valid ? info.raw : null,
    frontmatterError: info.error,
    bodyStart: info.bodyStart,
    bodyStartLine: info.bodyStartLine,
    title,
    aliases: valid ? frontmatterAliases(info.data) : [],
    tags,
    inlineTags: scan.tags,
    links,
    headings: scan.headings,
    blocks: scan.blocks,
    tasks: scan.tasks,
    wordCount: counts.words,
    charCount: counts.chars,
  };
}

/** The stand-in records of failed parses. */
const failedRecords = new WeakSet<ParsedNote>();

/** Whether `parsed` is the stand-in record of a parse that failed inside. */
export function isFailedParse(parsed: ParsedNote): boolean {
  return failedRecords.has(parsed);
}

/**
 * Parses a note's text into the record the vault index keeps. Never throws: a
 * text or path that is not a string is read as empty, and an internal failure
 * is reported on the warning channel and gives the empty record titled by the
 * path's stem, which `isFailedParse` recognises so that no cache keeps it.
 */
export function parseNote(text: string, options: ParseNoteOptions = {}): ParsedNote {
  const source = typeof text === "string" ? text : "";
  let path = "";
  try {
    path = options !== null && typeof options === "object" && typeof options.path === "string" ? options.path : "";
    return parse(source, path);
  } catch (error) {
    reportMarkdownFailure({ stage: "parse", path, error });
    const standIn = emptyRecord(source, path);
    failedRecords.add(standIn);
    return standIn;
  }
}

/**
 * The links `parseNote` finds in a text, without the rest of its record (the
 * headings' plain text and anchors, tags, title and counts): for callers that
 * render a piece of a note and need only what it links to. Never throws, as
 * `parseNote` does not: an internal failure is reported and gives no links.
 */
export function parseNoteLinks(text: string): NoteLink[] {
  const source = typeof text === "string" ? text : "";
  try {
    const info = parseFrontmatter(source);
    return linksOf(source, info, scanMarkdown(source, info.bodyStart, info.bodyStartLine).links);
  } catch (error) {
    reportMarkdownFailure({ stage: "parse", path: "", error });
    return [];
  }
}
