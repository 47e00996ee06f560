// The worker's side of parsing notes off the page's thread: each note of a
// batch is parsed with the same parser the page uses and answered in a compact
// form that travels cheaply (the lists as the index cache's text) and becomes
// the same record on the page.
import { isFailedParse, parseNote } from "@corvane/markdown";
import { encodeLists } from "./indexCache";
import { doneTaskCount } from "./indexRecords";

/** A batch of notes to parse: their paths and texts, in the same order. */
export interface NoteParseRequest {
  readonly id: number;
  readonly paths: readonly string[];
  readonly texts: readonly string[];
}

/** What the page needs of one parsed note to make its record (see `recordFromPooled`). */
export interface PooledParse {
  readonly title: string;
  readonly aliases: string[];
  readonly tags: string[];
  /** As the parser made it, except that mappings arrive as ordinary objects after the trip. */
  readonly frontmatter: Record<string, unknown>;
  readonly taskTotal: number;
  readonly taskDone: number;
  readonly wordCount: number;
  readonly charCount: number;
  readonly bodyStart: number;
  readonly bodyStartLine: number;
  /** The links, headings and blocks in the index cache's compact text. */
  readonly lists: string;
  readonly linkCount: number;
}

/** A batch's answer: one entry per note, null for a note the page must parse itself. */
export interface NoteParseAnswer {
  readonly id: number;
  readonly results: (PooledParse | null)[];
}

/** One note parsed for the page; null when the parser failed inside (the page parses it again and reports it). */
export function parseForPool(path: string, text: string): PooledParse | null {
  const parsed = parseNote(text, { path });
  if (isFailedParse(parsed)) return null;
  return {
    title: parsed.title,
    aliases: parsed.aliases,
    tags: parsed.tags,
    frontmatter: parsed.frontmatter,
    taskTotal: parsed.tasks.length,
    taskDone: doneTaskCount(parsed),
    wordCount: parsed.wordCount,
    charCount: parsed.charCount,
    bodyStart: parsed.bodyStart,
    bodyStartLine: parsed.bodyStartLine,
    lists: encodeLists(parsed.links, parsed.headings, parsed.blocks, text),
    linkCount: parsed.links.length,
  };
}

/** The answer to a batch, as a worker sends it back; a malformed request gets an answer with no results. */
export function answerParseRequest(data: unknown): NoteParseAnswer {
  const request = data as Partial<NoteParseRequest> | null;
  const id = typeof request?.id === "number" ? request.id : -1;
  const paths = request?.paths;
  const texts = request?.texts;
  if (!Array.isArray(paths) || !Array.isArray(texts) || paths.length !== texts.length) return { id, results: [] };
  const results: (PooledParse | null)[] = new Array(paths.length);
  for (let i = 0; i < paths.length; i++) {
    const path: unknown = paths[i];
    const text: unknown = texts[i];
    results[i] = typeof path === "string" && typeof text === "string" ? parseForPool(path, text) : null;
  }
  return { id, results };
}
