// The engine's own openings inside the window's page, over the memory back
// end: installed into the page by the 16 MB wiki benchmark to measure the
// floor of a warm opening there (the same work as the engine's warm opening
// in Node, on the page's JavaScript engine, with no bridge in between).
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { createVaultEngine } from "../../web/vault-engine/src/index";

/** What the page measured, in milliseconds. */
export interface PageOpenings {
  cold: number;
  warm: number;
}

async function pageOpenings(files: Record<string, string>, name: string): Promise<PageOpenings> {
  const fs = new MemoryVaultFs(new Map(Object.entries(files)));
  const timeOpen = async () => {
    const engine = createVaultEngine({ fs, name });
    const start = performance.now();
    await engine.open();
    const took = performance.now() - start;
    await engine.whenSearchReady();
    await engine.persistCache();
    await engine.close();
    return took;
  };
  const cold = await timeOpen();
  const warm = await timeOpen();
  return { cold, warm };
}

(globalThis as { __corvaneBenchOpenings?: typeof pageOpenings }).__corvaneBenchOpenings = pageOpenings;
