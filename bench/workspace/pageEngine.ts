// The engine's own openings inside the window's page, over the memory back
// end: installed into the page by the 16 MB wiki benchmark to measure the
// floors of the window's openings there (the same work as the engine's
// openings in Node, on the page's JavaScript engine, with no bridge in between).
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { createNoteParsePool, portOfWorker, type NoteParsePool } from "../../web/vault-engine/src/index";
import { timeOpen } from "./timeOpen";

/** What the page measured, in milliseconds. */
export interface PageOpenings {
  cold: number;
  warm: number;
  /** A cold opening parsed by the window's own parse workers, as the app sizes its pool; null when no worker URL was given. */
  pooledCold: number | null;
}

/** The app's most parse workers (web/app/src/workers/noteParsePool.ts): the floor uses the pool the window would. */
const MAX_PARSE_WORKERS = 4;

function windowParsePool(workerUrl: string): NoteParsePool {
  const size = Math.min((navigator.hardwareConcurrency || 1) - 1, MAX_PARSE_WORKERS);
  return createNoteParsePool({ createPort: () => portOfWorker(new Worker(workerUrl, { type: "module" })), size });
}

async function pageOpenings(files: Record<string, string>, name: string, workerUrl?: string): Promise<PageOpenings> {
  const fs = new MemoryVaultFs(new Map(Object.entries(files)));
  const cold = await timeOpen(fs, name);
  const warm = await timeOpen(fs, name);
  let pooledCold: number | null = null;
  if (workerUrl !== undefined) {
    const pool = windowParsePool(workerUrl);
    try {
      pooledCold = await timeOpen(new MemoryVaultFs(new Map(Object.entries(files))), name, pool);
      // A worker that could not load leaves the page to parse everything: no floor of the workers, then.
      if (pool.parsedCount === 0) throw new Error(`no parse worker ran from ${workerUrl}`);
    } finally {
      pool.close();
    }
  }
  return { cold, warm, pooledCold };
}

(globalThis as { __corvaneBenchOpenings?: typeof pageOpenings }).__corvaneBenchOpenings = pageOpenings;
