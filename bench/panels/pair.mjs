// Compares the search panel of two builds in alternated runs: the working tree
// and a git revision (exported once into a temporary folder beside a copy
// of the installed packages). Each run times Enter-to-rows against
// vault.search in interleaved rounds, as bench/run search-panel does, and the
// runs go base, branch, branch, base, base, branch...
// Usage: node bench/panels/pair.mjs <revision> [--pairs 4] [--rounds 15] [--branch-first]
import { execFileSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { commandArgument, median } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const tree = join(here, "..", "..");
const revision = process.argv[2];
if (!revision || revision.startsWith("--")) {
  console.error("usage: pair.mjs <revision> [--pairs N] [--rounds N] [--branch-first]");
  process.exit(2);
}
const pairs = Number(commandArgument("pairs", "4"));
const rounds = Number(commandArgument("rounds", "15"));
const WORD = "plan";

const sha = execFileSync("git", ["-C", tree, "rev-parse", "--short", revision], { encoding: "utf8" }).trim();
const base = join(tmpdir(), `corvane-pair-${sha}`);
if (!existsSync(base)) {
  mkdirSync(base);
  execFileSync("sh", ["-c", `git -C "${tree}" archive ${sha} | tar -x -C "${base}"`], { stdio: "inherit" });
  cpSync(join(tree, "web", "node_modules"), join(base, "web", "node_modules"), { recursive: true, verbatimSymlinks: true });
}

async function open(root) {
  const { openBenchPage } = await import(pathToFileURL(join(root, "bench", "shared", "benchPage.mjs")).href);
  const opened = await openBenchPage(join(root, "bench", "panels", "page"), { prefix: "corvane-bench-pair-", define: { "process.env.NODE_ENV": JSON.stringify("production") }, readyTimeoutMs: 120_000 });
  for (let round = 0; round < 3; round++) {
    await opened.page.evaluate((word) => window.timeSearchPanel(word), WORD);
    await opened.page.evaluate((word) => window.timeSearch(word), WORD);
  }
  return opened;
}

/** One run: interleaved rounds of the panel and vault.search; answers the ratio of their medians. */
async function run(page) {
  const panel = [];
  const search = [];
  for (let round = 0; round < rounds; round++) {
    for (const kind of round % 2 ? ["search", "panel"] : ["panel", "search"]) {
      if (kind === "panel") panel.push(await page.evaluate((word) => window.timeSearchPanel(word), WORD));
      else search.push(await page.evaluate((word) => window.timeSearch(word), WORD));
    }
  }
  return { panel: median(panel), search: median(search), ratio: median(panel) / median(search) };
}

// Which browser starts first is a choice too (--branch-first), in case the order favours one.
const builds = {};
if (process.argv.includes("--branch-first")) builds.branch = await open(tree);
builds.base = await open(base);
builds.branch ??= await open(tree);
const ratios = { base: [], branch: [] };
for (let pair = 0; pair < pairs; pair++) {
  const line = [];
  // Which build goes first alternates too, so neither always runs after the other.
  for (const name of pair % 2 ? ["branch", "base"] : ["base", "branch"]) {
    const figure = await run(builds[name].page);
    ratios[name].push(figure.ratio);
    line.push(`${name} ${figure.ratio.toFixed(2)}x (${figure.panel.toFixed(2)} / ${figure.search.toFixed(2)} ms)`);
  }
  console.log(`pair ${pair + 1}: ${line.join(", ")}`);
}
console.log(`medians: base ${median(ratios.base).toFixed(2)}x (${sha}), branch ${median(ratios.branch).toFixed(2)}x; branch better in ${ratios.base.filter((b, i) => ratios.branch[i] < b).length} of ${pairs} pairs`);
for (const build of Object.values(builds)) await build.close();
