// The page's pool of note parse workers, shared by every vault the page opens:
// its workers run only while an opening parses many notes.
import { createNoteParsePool, portOfWorker, type NoteParsePool } from "@corvane/vault-engine";

/*
 * One worker. In WebKit each worker compiles the parser anew, and more workers
 * made openings slower, not faster: measured in the window on a shared
 * 8-core machine, a cold opening of a 16 MB wiki vault took 5.6-6.4 s with
 * one worker and 9.0-9.6 s with four, and the engine's cold opening of it
 * from memory in the page 0.5-1.0 s with one worker, 1.1-2.4 s with two and
 * 2.6-3.0 s with four. Once the reading is done the page parses the batches
 * the worker has not started, so two threads still share the parsing.
 */
/** The most parse workers the page starts. */
const MAX_PARSE_WORKERS = 1;

let pool: NoteParsePool | null | undefined;

/** How many workers to start: none on a single core, where the page parses alone. */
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
