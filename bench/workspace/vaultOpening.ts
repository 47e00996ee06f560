// What the window's vault-opening benchmarks share: writing a generated vault
// to disk once, reading it back as the engine's memory back end holds it, and
// timing the engine's cold and warm openings of it in Node with its parse pool.
import { copyFileSync, cpSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { MemoryVaultFs } from "../../web/shared-types/src/index";
import { nodeParsePool } from "../engine/parsePoolNode";
import { timeOpen } from "./timeOpen";

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

/** Writes the files into `folder` unless it exists already (a vault kept from an earlier run). */
export function writeVaultOnce(folder: string, files: () => Iterable<[string, string | Uint8Array]>): void {
  if (existsSync(folder)) return;
  for (const [path, content] of files()) {
    const target = join(folder, path);
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, content);
  }
}

/** Every file of the vault folder (its `.corvane` folder left out), as the engine's memory back end holds them. */
export function readVault(folder: string): Map<string, string | Uint8Array> {
  const files = new Map<string, string | Uint8Array>();
  const walk = (relative: string) => {
    for (const name of readdirSync(join(folder, relative))) {
      const path = relative === "" ? name : `${relative}/${name}`;
      if (path === ".corvane") continue;
      const full = join(folder, path);
      if (statSync(full).isDirectory()) walk(path);
      else files.set(path, /\.(md|canvas)$/.test(name) ? readFileSync(full, "utf8") : new Uint8Array(readFileSync(full)));
    }
  };
  walk("");
  return files;
}

/** The engine's cold and warm openings of the vault's files in Node, with its parse pool. */
export async function engineOpens(folder: string, name: string): Promise<{ cold: number; warm: number }> {
  const fs = new MemoryVaultFs(readVault(folder));
  const cold = await timeOpen(fs, name, nodeParsePool());
  const warm = await timeOpen(fs, name, nodeParsePool());
  return { cold, warm };
}

/** Where the program keeps, in its data folder, compressed copies of large file answers such as the index cache. */
const ANSWER_COPIES = "answer-copies";

/**
 * Carries the compressed answer copies a window stored (the index cache's,
 * made once the cache is written) out of its data folder into `into`, as a
 * user's data folder keeps them from one launch to the next: a warm opening
 * in a fresh window would otherwise never find one. Waits up to `waitMs` for
 * a copy, and a while longer for the identities recorded beside the copies;
 * answers how many copies were carried.
 */
export async function carryAnswerCopies(dataFolder: string, into: string, waitMs = 60_000): Promise<number> {
  const folder = join(dataFolder, ANSWER_COPIES);
  const copies = () => (existsSync(folder) ? readdirSync(folder).filter((name) => name.endsWith(".gz") && !name.startsWith(".")) : []);
  const until = Date.now() + waitMs;
  while (copies().length === 0 && Date.now() < until) await new Promise((done) => setTimeout(done, 250));
  // Beside a copy, the program records the identity of the file it last saw holding the copy's bytes,
  // a few seconds after the file was written; a user's next launch finds it there.
  const seen = () => (existsSync(folder) ? readdirSync(folder).filter((name) => name.endsWith("-seen") && !name.startsWith(".")) : []);
  const seenUntil = Date.now() + Math.min(waitMs, 20_000);
  while (seen().length < copies().length && Date.now() < seenUntil) await new Promise((done) => setTimeout(done, 250));
  rmSync(into, { recursive: true, force: true });
  mkdirSync(into, { recursive: true, mode: 0o700 });
  const carried = copies();
  for (const name of [...carried, ...seen()]) copyFileSync(join(folder, name), join(into, name));
  return carried.length;
}

/** `prepare` for a window's data folder, with the answer copies carried from an earlier window put back in it. */
export function withAnswerCopies(prepare: (dataFolder: string) => void, carried: string): (dataFolder: string) => void {
  return (dataFolder) => {
    prepare(dataFolder);
    if (existsSync(carried)) cpSync(carried, join(dataFolder, ANSWER_COPIES), { recursive: true });
  };
}
