// The style rules that cost the editor's scroll steps the most: traces the
// steps on the seeded 10,000-line note (or --note big.md|heavy.md) with
// Chromium's selector statistics and lists the selectors by matching time,
// with how often each was tried and matched, and the elements restyled per
// step. Rules whose rightmost part matches any element (universal, pseudo-
// element only, attribute) are tried on every element drawn. Usage:
// node bench/editor/selectorStats.mjs [--note lines.md] [--kind corvane|bare] [--steps N] [--top N]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandArgument as argument, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const note = argument("note", "lines.md");
const kind = argument("kind", "corvane");
const steps = Number(argument("steps", "10"));
const top = Number(argument("top", "30"));
const SETTLE_MS = 1_000;

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-selector-stats-", minify: false });
const cdp = await page.context().newCDPSession(page);
await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
// The parser and the deferred decorations finish first, so every step draws decorated lines.
await page.waitForTimeout(SETTLE_MS);

const events = [];
cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-blink.debug", transferMode: "ReportEvents" });
const times = [];
for (let step = 0; step < steps; step++) times.push(await page.evaluate(() => window.timeScroll()));
await cdp.send("Tracing.end");
await done;

const selectors = new Map();
for (const event of events) {
  for (const timing of event.args?.selector_stats?.selector_timings ?? []) {
    const entry = selectors.get(timing.selector) ?? { us: 0, tried: 0, matched: 0 };
    entry.us += timing["elapsed (us)"] ?? 0;
    entry.tried += timing.match_attempts ?? 0;
    entry.matched += timing.match_count ?? 0;
    selectors.set(timing.selector, entry);
  }
}
const restyles = events.filter((event) => event.name === "UpdateLayoutTree" && event.ph === "X");
const restyled = restyles.reduce((sum, event) => sum + (event.args?.elementCount ?? 0), 0);
const styleMs = restyles.reduce((sum, event) => sum + event.dur, 0) / 1000;
const matchingMs = [...selectors.values()].reduce((sum, entry) => sum + entry.us, 0) / 1000;
console.log(`${steps} scroll steps (${kind}, ${note}): ${times.map((t) => t.toFixed(1)).join(" ")} ms`);
console.log(`  ${(restyled / steps).toFixed(0)} elements restyled a step; style ${(styleMs / steps).toFixed(1)} ms a step, of which matching selectors ${(matchingMs / steps).toFixed(1)} ms (times include the statistics' own cost)`);
console.log("  matching ms   tried  matched  selector");
for (const [selector, { us, tried, matched }] of [...selectors].sort((a, b) => b[1].us - a[1].us).slice(0, top)) {
  console.log(`  ${(us / 1000).toFixed(2).padStart(11)} ${String(tried).padStart(7)} ${String(matched).padStart(8)}  ${selector.slice(0, 110)}`);
}
await close();
