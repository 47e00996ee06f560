// The batched text read's answer as it crossed from the desktop's native side,
// decoded where there is time for it: in a parse worker, or on the page when
// no worker took it.
import { gunzipSync } from "fflate";
import type { EncodedAnswer } from "@corvane/shared-types";
import { gzipPieceTable, inflatePieces } from "./gzipPieces";

/** What the answer says of one note: its text, the error record a single read would give, or null (read it alone). */
export type NoteRead = { readonly text: string } | { readonly error: unknown } | null;

/** One entry of the answer in its known form; anything else is null, so the note is read alone. */
export function noteReadOf(entry: unknown): NoteRead {
  if (typeof entry !== "object" || entry === null) return null;
  const { text, error } = entry as { text?: unknown; error?: unknown };
  if (typeof text === "string") return { text };
  if (error !== undefined && error !== null) return { error };
  return null;
}

/** The content type of a packed answer (see `noteReadsOfPacked`); any other is a JSON list of entries. */
const PACKED_TYPE = "application/octet-stream";
/** The bytes before a packed answer's head that give its length, least significant first. */
const HEAD_LENGTH_BYTES = 4;

/**
 * The entries of a packed answer: the length of a JSON head, the head (for
 * each note, the byte count of its text, or the entry the JSON form would
 * hold in place of a text), then the texts' bytes in order. Texts keep every
 * character, a leading byte-order mark too, as the JSON form does; null when
 * the bytes do not add up.
 */
function noteReadsOfPacked(plain: Uint8Array, count: number): NoteRead[] | null {
  if (plain.length < HEAD_LENGTH_BYTES) return null;
  const headBytes = plain[0]! | (plain[1]! << 8) | (plain[2]! << 16) | (plain[3]! << 24);
  const textsAt = HEAD_LENGTH_BYTES + headBytes;
  if (headBytes < 0 || textsAt > plain.length) return null;
  const decoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
  const head: unknown = JSON.parse(decoder.decode(plain.subarray(HEAD_LENGTH_BYTES, textsAt)));
  if (!Array.isArray(head) || head.length !== count) return null;
  const reads: NoteRead[] = new Array<NoteRead>(count);
  let at = textsAt;
  for (let i = 0; i < count; i++) {
    const entry: unknown = head[i];
    if (typeof entry !== "number") {
      reads[i] = noteReadOf(entry);
      continue;
    }
    if (!Number.isSafeInteger(entry) || entry < 0 || at + entry > plain.length) return null;
    reads[i] = { text: decoder.decode(plain.subarray(at, at + entry)) };
    at += entry;
  }
  return at === plain.length ? reads : null;
}

/** The entries of an answer's plain bytes, one per asked note; null when they do not hold such a list. */
function noteReadsOfPlain(plain: Uint8Array, count: number, contentType: string): NoteRead[] | null {
  if (contentType.startsWith(PACKED_TYPE)) return noteReadsOfPacked(plain, count);
  const list: unknown = JSON.parse(new TextDecoder().decode(plain));
  if (!Array.isArray(list) || list.length !== count) return null;
  return list.map(noteReadOf);
}

/** The answer's entries, one per asked note; null when the bytes do not hold such a list. */
export function decodeNoteReads(answer: EncodedAnswer, count: number): NoteRead[] | null {
  try {
    const bytes = new Uint8Array(answer.body);
    return noteReadsOfPlain(answer.encoding === "gzip" ? gunzipSync(bytes) : bytes, count, answer.contentType);
  } catch {
    return null;
  }
}

const noPause = () => Promise.resolve();

/**
 * As `decodeNoteReads`, with the compressed pieces the native side lists
 * decompressed by the platform where it can: several times faster than in
 * script. The entries are the same either way.
 */
export async function decodeNoteReadsAsync(answer: EncodedAnswer, count: number): Promise<NoteRead[] | null> {
  try {
    const bytes = new Uint8Array(answer.body);
    const table = answer.encoding === "gzip" ? gzipPieceTable(bytes) : null;
    if (table === null) return decodeNoteReads(answer, count);
    return noteReadsOfPlain(await inflatePieces(bytes, table, noPause), count, answer.contentType);
  } catch {
    return null;
  }
}
