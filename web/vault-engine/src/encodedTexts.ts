// The batched text read's answer as it crossed from the desktop's native side,
// decoded where there is time for it: in a parse worker, or on the page when
// no worker took it.
import { gunzipSync } from "fflate";
import type { EncodedAnswer } from "@corvane/shared-types";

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

/** The answer's entries, one per asked note; null when the bytes do not hold such a list. */
export function decodeNoteReads(answer: EncodedAnswer, count: number): NoteRead[] | null {
  try {
    const bytes = new Uint8Array(answer.body);
    const plain = answer.encoding === "gzip" ? gunzipSync(bytes) : bytes;
    const list: unknown = JSON.parse(new TextDecoder().decode(plain));
    if (!Array.isArray(list) || list.length !== count) return null;
    return list.map(noteReadOf);
  } catch {
    return null;
  }
}
