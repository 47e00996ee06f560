// The page's pool of note parse workers, shared by every vault the page opens:
// its workers run only while an opening parses many notes.
import { createNoteParsePool, portOfWorker, type NoteParsePool } from "@corvane/vault-engine";

/** The most parse workers the page starts: more gain little, since the page's own share of an opening does not shrink. */
const MAX_PARSE_WORKERS = 4;

let pool: NoteParsePool | null | undefined;

/** How many workers to start: one core stays with the page; none on a single core. */
function workerCount(): number {
  const cores = typeof navigator === "undefined" ? 1 : navigator.hardwareConcurrency || 1;
  return Math.min(cores - 1, MAX_PARSE_WORKERS);
}

/** The page's parse pool; null where the page cannot run workers (the engine then parses on the page). */
export function appParsePool(): NoteParsePool | null {
  if (pool !== undefined) return pool;
  pool =
    typeof Worker === "function" && workerCount() > 0
      ? createNoteParsePool({
        createPort: () => portOfWorker(new Worker(new URL("./noteParser.worker.ts", import.meta.url), { type: "module", name: "note parser" })),
        size: workerCount(),
      })
      : null;
  return pool;
}
