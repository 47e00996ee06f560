// The page's pool of workers that decompress a compressed index cache's
// pieces side by side, shared by every vault the page opens: its workers run
// only while a cache is read.
import { createPieceInflatePool, portOfWorker, type PieceInflatePool } from "@corvane/vault-engine";

/**
 * The most workers the pool starts. They are started as an opening begins,
 * well before the first piece arrives, and a large cache's pieces (a few
 * milliseconds each) arrive faster than four workers decompress them.
 */
const MAX_INFLATE_WORKERS = 8;

let pool: PieceInflatePool | null | undefined;

/** How many workers to start: one core stays with the page; none on a single core. */
function workerCount(): number {
  const cores = typeof navigator === "undefined" ? 1 : navigator.hardwareConcurrency || 1;
  return Math.min(cores - 1, MAX_INFLATE_WORKERS);
}

/** The page's pool; null where the page cannot run workers (the engine then decompresses on the page). */
export function appInflatePool(): PieceInflatePool | null {
  if (pool !== undefined) return pool;
  pool =
    typeof Worker === "function" && workerCount() > 0
      ? createPieceInflatePool({
        createPort: () =>
          portOfWorker(new Worker(new URL("./pieceInflater.worker.ts", import.meta.url), { type: "module", name: "piece inflater" })),
        size: workerCount(),
      })
      : null;
  return pool;
}
