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

/** The entries of an answer's plain bytes, one per asked note; null when they do not hold such a list. */
function noteReadsOfPlain(plain: Uint8Array, count: number): NoteRead[] | null {
  const list: unknown = JSON.parse(new TextDecoder().decode(plain));
  if (!Array.isArray(list) || list.length !== count) return null;
  return list.map(noteReadOf);
}

/** The answer's entries, one per asked note; null when the bytes do not hold such a list. */
export function decodeNoteReads(answer: EncodedAnswer, count: number): NoteRead[] | null {
  try {
    const bytes = new Uint8Array(answer.body);
    return noteReadsOfPlain(answer.encoding === "gzip" ? gunzipSync(bytes) : bytes, count);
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
    return noteReadsOfPlain(await inflatePieces(bytes, table, noPause), count);
  } catch {
    return null;
  }
}
