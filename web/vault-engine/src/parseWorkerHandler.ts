// The worker's side of parsing notes off the page's thread: each note of a
// batch is parsed with the same parser the page uses and answered in a compact
// form that travels cheaply (the lists as the index cache's text) and becomes
// the same record on the page.
import { isFailedParse, parseNote } from "@corvane/markdown";
import type { EncodedAnswer } from "@corvane/shared-types";
import { deflateSync } from "fflate";
import { decodeNoteReads, decodeNoteReadsAsync, type NoteRead } from "./encodedTexts";
import { inflatePiece } from "./gzipPieces";
import { encodeLists, entryValues } from "./indexCache";
import { outlineShare, type ShareValues } from "./indexCacheScan";
import { doneTaskCount } from "./indexRecords";

/**
 * A batch of notes to parse: their paths and, in the same order, their texts;
 * or, in place of the texts, the batched read's answer as it crossed from the
 * native side, which the worker decodes first.
 */
export type NoteParseRequest =
  | { readonly id: number; readonly paths: readonly string[]; readonly texts: readonly string[] }
  | { readonly id: number; readonly paths: readonly string[]; readonly encoded: EncodedAnswer }
  | WarmUpRequest
  | CacheShareRequest;

/**
 * A share of an index cache's note list to outline (see `outlineShare`):
 * answered with no results and the share's outline, or null for it.
 */
export interface CacheShareRequest {
  readonly id: number;
  readonly paths: readonly [];
  readonly share: string;
  /** Whether the share ends the list. */
  readonly last: boolean;
}

/**
 * Asks a new worker to run its parser and decoder over a sample before the
 * first batch comes: a worker's first megabyte takes several times as long
 * as its later ones, and an opening starts the workers while it lists and
 * reads, when they would otherwise wait. Answered with no results.
 */
export interface WarmUpRequest {
  readonly id: number;
  readonly paths: readonly [];
  readonly warmUp: true;
}

/** The sample a worker warms up on: a little of every construct the parser knows. */
const WARM_UP_NOTE = [
  "---",
  "title: Warm-up",
  "tags: [one, two/three]",
  "aliases: [Sample]",
  "created: 2024-01-02",
  "rating: 4",
  "---",
  "# Heading one",
  "Some *emphasis*, **strong**, `code`, a [[Link]], a [[Link#Part|shown]], an ![[embed.png]] and [text](other%20note.md).",
  "A #tag and a #nested/tag, a footnote[^1] and $x^2$ math. ^block-id",
  "## Tasks",
  "- [ ] open task [[Target]]",
  "- [x] done task #done",
  "  - nested item",
  "1. ordered",
  "> [!note] A callout",
  "> with a [[Quoted link]]",
  "",
  "| a | b |",
  "|---|---|",
  "| [[Cell]] | 2 |",
  "",
  "```js",
  "const skipped = '[[not a link]]';",
  "```",
  "[^1]: The footnote.",
  "",
].join("\n");
/** Times the sample is parsed: enough for the parser's hot paths to be compiled. */
const WARM_UP_ROUNDS = 40;

/** The sample as a batched read answers it packed (see `decodeNoteReads`): the decoding warms up on the path batches take. */
function packedSample(notes: readonly string[]): Uint8Array<ArrayBuffer> {
  const encoder = new TextEncoder();
  const texts = notes.map((text) => encoder.encode(text));
  const head = encoder.encode(JSON.stringify(texts.map((text) => text.length)));
  const body = new Uint8Array(4 + head.length + texts.reduce((sum, text) => sum + text.length, 0));
  new DataView(body.buffer).setUint32(0, head.length, true);
  body.set(head, 4);
  let at = 4 + head.length;
  for (const text of texts) {
    body.set(text, at);
    at += text.length;
  }
  return body;
}

function warmUp(): void {
  const notes = Array.from({ length: WARM_UP_ROUNDS }, (_, i) => WARM_UP_NOTE + `\nNote ${i}\n`);
  const answer = { body: packedSample(notes).buffer, encoding: "identity", contentType: "application/octet-stream" } as const;
  for (const read of decodeNoteReads(answer, notes.length) ?? []) if (read !== null && "text" in read) parseForPool("warm-up.md", read.text);
}

/** Times the platform's decompressor is run over the sample. */
const WARM_UP_INFLATE_ROUNDS = 3;

/**
 * As `warmUp`, with the decompression that compressed batches take run too:
 * a worker's first use of the platform's decompressor took over a hundred
 * milliseconds, several times its parse of the batch.
 */
async function warmUpAsync(): Promise<void> {
  const plain = packedSample([WARM_UP_NOTE]);
  const compressed = deflateSync(plain, { level: 1 });
  for (let round = 0; round < WARM_UP_INFLATE_ROUNDS; round++) {
    try {
      await inflatePiece(compressed, true, new Uint8Array(plain.length));
    } catch {
      // The batches find the same failure and decompress in script.
    }
  }
  warmUp();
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
  /** For a batch sent undecoded: what the answer said of each note; absent when it could not be decoded. */
  readonly reads?: NoteRead[];
  /** For a share of an index cache: its outline, null when it is laid out otherwise. */
  readonly outline?: Int32Array | null;
  /** For a share of an index cache outlined: the values of its entries (see `entryValues`). */
  readonly values?: ShareValues;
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
  const request = data as { id?: unknown; paths?: unknown; texts?: unknown; encoded?: EncodedAnswer } | null;
  const id = typeof request?.id === "number" ? request.id : -1;
  const paths = request?.paths;
  if ((request as { warmUp?: unknown } | null)?.warmUp === true) {
    warmUp();
    return { id, results: [] };
  }
  const share = (request as { share?: unknown } | null)?.share;
  if (typeof share === "string") {
    const outline = outlineShare(share, (request as { last?: unknown }).last === true);
    return outline === null ? { id, results: [], outline } : { id, results: [], outline, values: entryValues(share, outline) };
  }
  if (Array.isArray(paths) && request?.encoded !== undefined) return answerEncoded(id, paths, request.encoded);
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

/**
 * As `answerParseRequest`, with a batch sent undecoded decompressed by the
 * platform where it can (see `decodeNoteReadsAsync`): the answer is the same.
 * A worker that answers this way must answer its batches in the order they came.
 */
export async function answerParseRequestAsync(data: unknown): Promise<NoteParseAnswer> {
  const request = data as { id?: unknown; paths?: unknown; encoded?: EncodedAnswer; warmUp?: unknown } | null;
  const paths = request?.paths;
  if (request?.warmUp === true) {
    await warmUpAsync();
    return { id: typeof request.id === "number" ? request.id : -1, results: [] };
  }
  if (!Array.isArray(paths) || request?.encoded === undefined) return answerParseRequest(data);
  const id = typeof request.id === "number" ? request.id : -1;
  return answerReads(id, paths, await decodeNoteReadsAsync(request.encoded, paths.length));
}

/** A batch sent undecoded: decoded here, then each note read parsed; undecodable, the page gets it back whole. */
function answerEncoded(id: number, paths: readonly unknown[], encoded: EncodedAnswer): NoteParseAnswer {
  return answerReads(id, paths, decodeNoteReads(encoded, paths.length));
}

function answerReads(id: number, paths: readonly unknown[], reads: NoteRead[] | null): NoteParseAnswer {
  const results: (PooledParse | null)[] = new Array<PooledParse | null>(paths.length).fill(null);
  if (reads === null) return { id, results };
  for (let i = 0; i < paths.length; i++) {
    const path: unknown = paths[i];
    const read = reads[i];
    if (typeof path === "string" && read !== null && "text" in read) results[i] = parseForPool(path, read.text);
  }
  return { id, results, reads };
}
