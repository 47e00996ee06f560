// Profiles Corvane's editor on the seeded 10,000-line note (or the 1 MB one
// with --note big.md): for opening, typing and scrolling, the layouts and
// style recalculations the page did and the functions that took the most CPU
// time (self time, unminified build). Usage: node bench/editor/profile.mjs
// [--note lines.md|big.md] [--kind corvane|bare] [--top N] [--inclusive]
// [--within FUNCTION] (only samples with FUNCTION on the stack, e.g. window.timeScroll)
// [--callees FUNCTION] (the time under FUNCTION by its direct callees)
// [--revisit N] (profile the scroll steps as the benchmark's later rounds take them)
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandArgument as argument, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const note = argument("note", "lines.md");
const kind = argument("kind", "corvane");
const top = Number(argument("top", "25"));
const KEYS = Number(argument("keys", "10"));
const SCROLLS = 10;
const OPENS = 5;

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-profile-editor-", minify: false });
const cdp = await page.context().newCDPSession(page);
await cdp.send("Performance.enable");
await cdp.send("Profiler.enable");
await cdp.send("Profiler.setSamplingInterval", { interval: 100 });

async function metrics() {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return Object.fromEntries(metrics.map((metric) => [metric.name, metric.value]));
}

const sources = new Map();
async function sourceLine(url, line) {
  if (!url) return "";
  if (!sources.has(url)) sources.set(url, (await page.evaluate((u) => fetch(u).then((r) => r.text()), url)).split("\n"));
  return (sources.get(url)[line] ?? "").trim().slice(0, 90);
}

function summarise(profile) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parents = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parents.set(child, node.id);
  const inclusive = process.argv.includes("--inclusive");
  const self = new Map();
  const deltas = profile.timeDeltas;
  const within = argument("within", "");
  const inside = (id) => {
    for (let at = id; at !== undefined; at = parents.get(at)) if (byId.get(at).callFrame.functionName === within) return true;
    return false;
  };
  // --callees FUNCTION: the time under FUNCTION by the function it called directly (its own time as "(self)").
  const callees = argument("callees", "");
  profile.samples.forEach((sampled, index) => {
    if (callees) {
      let below = null;
      for (let at = sampled; at !== undefined; below = at, at = parents.get(at)) {
        const { functionName, lineNumber } = byId.get(at).callFrame;
        if (functionName !== callees && `${functionName}:${lineNumber + 1}` !== callees) continue;
        const frame = below === null ? null : byId.get(below).callFrame;
        const name = frame ? `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber + 1}` : "(self)";
        const entry = self.get(name) ?? { ms: 0, url: frame?.url ?? "", line: frame?.lineNumber ?? 0 };
        entry.ms += (deltas[index + 1] ?? 0) / 1000;
        self.set(name, entry);
        break;
      }
      return;
    }
    if (within && !inside(sampled)) return;
    const stack = [];
    for (let id = sampled; id !== undefined && (inclusive || stack.length === 0); id = parents.get(id)) stack.push(id);
    const seen = new Set();
    for (const id of stack) {
    const node = byId.get(id);
    const frame = node.callFrame;
    const name = `${frame.functionName || "(anonymous)"} ${frame.url.split("/").pop()}:${frame.lineNumber + 1}`;
    if (seen.has(name)) continue;
    seen.add(name);
    const entry = self.get(name) ?? { ms: 0, url: frame.url, line: frame.lineNumber };
    entry.ms += (deltas[index + 1] ?? 0) / 1000;
    self.set(name, entry);
    }
  });
  const total = profile.timeDeltas.reduce((sum, delta) => sum + delta, 0) / 1000;
  return { total, rows: [...self].sort((a, b) => b[1].ms - a[1].ms).slice(0, top) };
}

// Layouts and style recalculations from a trace, by the script function that forced them ("frame" when none did).
async function traced(run) {
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline.stack", transferMode: "ReportEvents" });
  await run();
  await cdp.send("Tracing.end");
  await done;
  cdp.removeAllListeners("Tracing.dataCollected");
  const causes = new Map();
  for (const event of events) {
    if ((event.name !== "Layout" && event.name !== "UpdateLayoutTree") || event.ph !== "X") continue;
    const stack = event.args?.beginData?.stackTrace ?? event.args?.data?.stackTrace ?? [];
    const cause = `${event.name} ← ${stack.slice(0, 3).map((frame) => frame.functionName || "(anonymous)").join(" < ") || "frame"}`;
    const entry = causes.get(cause) ?? { count: 0, ms: 0, elements: 0 };
    entry.count++;
    entry.elements += event.args?.elementCount ?? event.args?.endData?.elementCount ?? 0;
    entry.ms += event.dur / 1000;
    causes.set(cause, entry);
  }
  for (const [cause, { count, ms, elements }] of [...causes].sort((a, b) => b[1].ms - a[1].ms)) {
    console.log(`  ${String(count).padStart(4)}x ${ms.toFixed(1).padStart(7)} ms  ${cause}${elements ? ` (${elements} elements)` : ""}`);
  }
}

async function phase(name, run) {
  if (process.argv.includes("--trace")) {
    console.log(`\n== ${name} (${kind}, ${note}): traced layouts`);
    return traced(run);
  }
  const before = await metrics();
  await cdp.send("Profiler.start");
  const started = Date.now();
  await run();
  const wall = Date.now() - started;
  const { profile } = await cdp.send("Profiler.stop");
  const after = await metrics();
  const { total, rows } = summarise(profile);
  console.log(`\n== ${name} (${kind}, ${note}): wall ${wall} ms, sampled ${total.toFixed(1)} ms`);
  for (const metric of ["LayoutCount", "RecalcStyleCount", "LayoutDuration", "RecalcStyleDuration", "ScriptDuration"]) {
    const delta = after[metric] - before[metric];
    console.log(`  ${metric}: ${metric.endsWith("Duration") ? (delta * 1000).toFixed(1) + " ms" : delta}`);
  }
  for (const [fn, { ms, url, line }] of rows) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${fn}  | ${await sourceLine(url, line)}`);
}

// A first opening outside the profile loads the code and warms it up.
await page.evaluate(([k, n]) => window.timeOpen(k, n), [kind, note]);
const times = [];
await phase(`open x${OPENS}`, async () => {
  for (let round = 0; round < OPENS; round++) times.push(await page.evaluate(([k, n]) => window.timeOpen(k, n), [kind, note]));
});
console.log(`  open ms: ${times.map((t) => t.toFixed(1)).join(" ")}`);
await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
// --settle MS: lets the background parser and idle decorating finish before typing.
await page.waitForTimeout(Number(argument("settle", "0")));
const keys = [];
await phase(`type x${KEYS}`, async () => {
  for (let key = 0; key < KEYS; key++) {
    await page.evaluate(() => window.armKey());
    await page.keyboard.press("x");
    keys.push(await page.evaluate(() => window.lastKeyMs()));
  }
});
console.log(`  key ms: ${keys.map((t) => t.toFixed(1)).join(" ")}`);
// --scroll-settle MS: lets the autosave and the index update after typing finish before scrolling.
await page.waitForTimeout(Number(argument("scroll-settle", "0")));
// --revisit N: N more rounds as the benchmark takes them (open the note, type, scroll), then a
// fresh opening and typing, so the profiled steps meet the caches those rounds leave.
const revisits = Number(argument("revisit", "0"));
for (let round = 0; round <= revisits && revisits > 0; round++) {
  await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
  for (let key = 0; key < KEYS; key++) await page.keyboard.press("x");
  if (round < revisits) for (let step = 0; step < SCROLLS; step++) await page.evaluate(() => window.timeScroll());
}
// --warm-scrolls N: scroll steps taken before the profiled ones.
for (let step = 0; step < Number(argument("warm-scrolls", "0")); step++) await page.evaluate(() => window.timeScroll());
const scrolls = [];
await phase(`scroll x${SCROLLS}`, async () => {
  for (let step = 0; step < SCROLLS; step++) scrolls.push(await page.evaluate(() => window.timeScroll()));
});
console.log(`  scroll ms: ${scrolls.map((t) => t.toFixed(1)).join(" ")}`);
await close();
