// The warm opening of a large vault already on disk (its index cache and
// answer copies left by an earlier run of bench/run large-vault --vault-dir)
// in the real window (the program CORVANE_BINARY names), with the opening's
// marks: `run` has two builds take turns, for comparing them in alternated pairs.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { windowOpen } from "../workspace/largeVault";

function textOption(name: string): string | null {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? (process.argv[index + 1] ?? null) : null;
}

async function main(): Promise<void> {
  const dir = textOption("vault-dir");
  const label = textOption("label") ?? "100k";
  if (dir === null) throw new Error("usage: --vault-dir DIR [--label 100k]");
  const folder = join(dir, `Bench vault ${label}`);
  const copies = join(dir, `answer-copies-${label}`);
  if (!existsSync(join(folder, ".corvane/index-cache.json")) || !existsSync(copies)) throw new Error(`no index cache or answer copies under ${dir}`);
  const opened = await windowOpen(folder, `${process.env.CORVANE_BINARY} warm`, { carryIn: copies });
  console.log(`warm-opening: ${opened.took.toFixed(0)} ms`);
}

await main();
