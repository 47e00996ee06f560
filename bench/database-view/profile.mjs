// Profiles one database-view figure in the benchmark page (built without
// minifying, so the profile names functions): `node profile.mjs timeRowChange`
// prints the functions with the most self time over a few runs.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const figure = process.argv[2] ?? "timeRowChange";
const RUNS = Number(process.argv[3] ?? 5);
const TOP = 25;

const { page, close } = await openBenchPage(join(here, "page"), {
  prefix: "corvane-bench-database-view-",
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  viewport: { width: 1400, height: 900 },
  readyTimeoutMs: 180_000,
  minify: false,
});
// PROFILE_AFTER names a figure to run first (the benchmark sorts before it changes a row).
if (process.env.PROFILE_AFTER) await page.evaluate((name) => window[name](), process.env.PROFILE_AFTER);
for (let run = 0; run < 2; run++) await page.evaluate((name) => window[name](), figure);
const cdp = await page.context().newCDPSession(page);
await cdp.send("Profiler.enable");
await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
await cdp.send("Profiler.start");
const times = [];
for (let run = 0; run < RUNS; run++) times.push(await page.evaluate((name) => window[name](), figure));
const { profile } = await cdp.send("Profiler.stop");
console.log(`${figure}: ${times.map((time) => time.toFixed(1)).join(", ")} ms`);

const byId = new Map(profile.nodes.map((node) => [node.id, node]));
const self = new Map();
const deltas = profile.timeDeltas;
profile.samples.forEach((id, index) => {
  const node = byId.get(id);
  const { functionName, url, lineNumber } = node.callFrame;
  const key = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber + 1}`;
  self.set(key, (self.get(key) ?? 0) + (deltas[index] ?? 0) / 1000);
});
const total = [...self.values()].reduce((sum, value) => sum + value, 0);
for (const [key, ms] of [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, TOP)) {
  console.log(`${ms.toFixed(1).padStart(8)} ms ${((100 * ms) / total).toFixed(1).padStart(5)}%  ${key}`);
}

// Inclusive time of the functions named on the command line (after the run count).
const parents = new Map();
for (const node of profile.nodes) for (const child of node.children ?? []) parents.set(child, node.id);
const inclusive = new Map();
profile.samples.forEach((id, index) => {
  const seen = new Set();
  for (let at = id; at !== undefined; at = parents.get(at)) {
    const name = byId.get(at).callFrame.functionName;
    if (seen.has(name)) continue;
    seen.add(name);
    inclusive.set(name, (inclusive.get(name) ?? 0) + (deltas[index] ?? 0) / 1000);
  }
});
if (process.env.PROFILE_INCLUSIVE) {
  for (const [name, ms] of [...inclusive.entries()].sort((a, b) => b[1] - a[1]).slice(0, Number(process.env.PROFILE_INCLUSIVE))) {
    console.log(`inclusive ${(ms / RUNS).toFixed(2).padStart(7)} ms a run  ${name || "(anonymous)"}`);
  }
}
for (const name of process.argv.slice(4)) console.log(`inclusive ${name}: ${((inclusive.get(name) ?? 0) / RUNS).toFixed(2)} ms a run`);

// PROFILE_CALLERS names a function whose callers (two frames up) are listed with their time.
if (process.env.PROFILE_CALLERS) {
  const callers = new Map();
  profile.samples.forEach((id, index) => {
    if (byId.get(id).callFrame.functionName !== process.env.PROFILE_CALLERS) return;
    const chain = [];
    for (let at = parents.get(id); at !== undefined && chain.length < 3; at = parents.get(at)) chain.push(byId.get(at).callFrame.functionName || "(anonymous)");
    const key = chain.join(" < ");
    callers.set(key, (callers.get(key) ?? 0) + (deltas[index] ?? 0) / 1000);
  });
  for (const [key, ms] of [...callers.entries()].sort((a, b) => b[1] - a[1]).slice(0, 10)) console.log(`${ms.toFixed(1).padStart(8)} ms  ${key}`);
}
await close();
