// The floors of the window's openings: the engine's openings of a vault's
// notes from memory inside the window's page, where no bridge stands between
// it and the files, on the page's JavaScript engine: cold and warm on the page
// alone, and cold with the window's own parse workers (the work the engine's
// cold opening in Node does, on WebKit's engine and workers).
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startApp, withRecentVaults } from "../../tests/desktop/support/app";
import { vaultIdFor } from "../../tests/desktop/support/page";
import { readVault } from "./vaultOpening";

/** What the page measured, in milliseconds. */
export interface PageFloors {
  cold: number;
  warm: number;
  pooledCold: number;
}

/** The engine bundled for the page (bench/workspace/pageEngine.ts), next to this benchmark's own bundle. */
const PAGE_ENGINE_BUNDLE = join(dirname(fileURLToPath(import.meta.url)), "pageEngine.js");
/** Reads before the timed openings are not timed; a few in flight keep a large vault's reading short. */
const READS_IN_FLIGHT = 16;

/** The page's URL of the app's parse worker, as the web build that the executable embeds (bench/workspace/run names its folder) named it. */
function parseWorkerUrl(): string {
  const assets = process.env.CORVANE_WEB_ASSETS;
  if (assets === undefined) throw new Error("CORVANE_WEB_ASSETS is not set: run the benchmark through bench/run workspace");
  const name = readdirSync(assets).find((file) => file.startsWith("noteParser.worker") && file.endsWith(".js"));
  if (name === undefined) throw new Error(`no parse worker in ${assets}: run scripts/build`);
  return `/assets/${name}`;
}

/** Reads the vault's notes through the bridge, then has the engine open them from memory in the page: twice alone, once with the window's parse workers. */
const PAGE_OPENINGS = `
  const [folder, name, paths, workerUrl, inFlight, done] = arguments;
  (async () => {
    const bridge = window.__CORVANE__;
    const root = await bridge.invoke("vault_open", { rootIdOrPath: folder });
    const files = {};
    let next = 0;
    const reader = async () => {
      while (next < paths.length) {
        const path = paths[next++];
        files[path] = await bridge.invoke("vault_read_text", { rootId: root.rootId, path });
      }
    };
    await Promise.all(Array.from({ length: inFlight }, reader));
    return window.__corvaneBenchOpenings(files, name, workerUrl);
  })().then(done, (error) => done({ error: String(error && error.message ? error.message : JSON.stringify(error)) }));
`;

/** The engine's openings of the vault's text files in a fresh window's page (vault `name` at `folder`). */
export async function pageOpenings(folder: string, name: string, waitMs: number): Promise<PageFloors> {
  const paths = [...readVault(folder).entries()].filter(([, content]) => typeof content === "string").map(([path]) => path);
  const app = await startApp({
    prepare: withRecentVaults([{ id: vaultIdFor(folder), name, path: folder, lastOpenedMs: Date.UTC(2026, 0, 1) }]),
  });
  try {
    await app.session.setScriptTimeout(waitMs);
    await app.execute(readFileSync(PAGE_ENGINE_BUNDLE, "utf8"));
    const result = await app.executeAsync<PageFloors & { error?: string }>(
      PAGE_OPENINGS,
      folder,
      name,
      paths,
      parseWorkerUrl(),
      READS_IN_FLIGHT,
    );
    if (result.error !== undefined) throw new Error(`the engine in the page: ${result.error}`);
    return result;
  } finally {
    await app.close();
  }
}
