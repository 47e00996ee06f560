// What the window's vault-opening benchmarks share: writing a generated vault
// to disk once, reading it back as the engine's memory back end holds it, and
// timing the engine's cold and warm openings of it in Node with its parse pool.
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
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
