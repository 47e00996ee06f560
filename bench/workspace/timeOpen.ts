// One timed opening of the engine, the same in Node and inside the window's
// page: only the opening itself is timed; the background fill, the cache write
// and the close that follow are waited for, so the next opening starts clean
// and a warm one finds the cache this one wrote.
import type { MemoryVaultFs } from "../../web/shared-types/src/index";
import { createVaultEngine, type NoteParsePool } from "../../web/vault-engine/src/index";

/** Milliseconds from asking the engine to open to its being open. */
export async function timeOpen(fs: MemoryVaultFs, name: string, parsePool?: NoteParsePool): Promise<number> {
  const engine = createVaultEngine({ fs, name, parsePool });
  const start = performance.now();
  await engine.open();
  const took = performance.now() - start;
  await engine.whenSearchReady();
  await engine.persistCache();
  await engine.close();
  return took;
}
