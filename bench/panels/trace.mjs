// Traces the search panel's Enter in Chromium and lists the style, layout and
// paint events from Enter until the frame after it, with their times.
// Usage: node bench/panels/trace.mjs [rounds]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.argv[2] ?? 3);
const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-bench-trace-", define: { "process.env.NODE_ENV": JSON.stringify("production") }, readyTimeoutMs: 120_000 });
if (process.env.EXTRA_CSS) await page.addStyleTag({ content: process.env.EXTRA_CSS });
for (let round = 0; round < 3; round++) await page.evaluate(() => window.timeSearchPanel("plan"));
const cdp = await page.context().newCDPSession(page);
const events = [];
cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
await cdp.send("Tracing.start", { categories: process.env.TRACE_CATEGORIES ?? "devtools.timeline,blink.user_timing", transferMode: "ReportEvents" });
for (let round = 0; round < rounds; round++) {
  await page.evaluate(() => window.primeSearchPanel("plan"));
  await page.evaluate(async () => {
    performance.mark("enter");
    window.enterPrimed();
    performance.mark("laid-out");
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    performance.mark("next-frame");
  });
  await page.evaluate(() => window.unmountPanel());
}
await cdp.send("Tracing.end");
await done;
const marks = events.filter((e) => e.name === "enter" || e.name === "laid-out" || e.name === "next-frame").sort((a, b) => a.ts - b.ts);
const WANTED = new Set(["UpdateLayoutTree", "Layout", "Paint", "PrePaint", "Layerize", "Commit", "FunctionCall", "EvaluateScript", "ParseHTML", "HitTest", "IntersectionObserverController::computeIntersections", "UpdateLayer", "RunMicrotasks", "FireAnimationFrame", "TimerFire"]);
for (let i = 0; i + 2 < marks.length; i += 3) {
  const [enter, laid, next] = marks.slice(i, i + 3);
  console.log(`round ${i / 3}: enter→laid-out ${((laid.ts - enter.ts) / 1000).toFixed(2)} ms, →next frame ${((next.ts - enter.ts) / 1000).toFixed(2)} ms`);
  for (const e of events.filter((e) => e.ts >= enter.ts && e.ts <= next.ts && e.ph === "X" && WANTED.has(e.name) && e.dur >= 50).sort((a, b) => a.ts - b.ts)) {
    const extra = e.args?.beginData?.dirtyObjects !== undefined ? ` dirty ${e.args.beginData.dirtyObjects}/${e.args.beginData.totalObjects}` : e.args?.elementCount !== undefined ? ` elements ${e.args.elementCount}` : "";
    console.log(`  +${((e.ts - enter.ts) / 1000).toFixed(2)} ${e.name} ${(e.dur / 1000).toFixed(2)} ms${extra}`);
  }
}
if (process.env.NESTED) {
  // Every traced slice between Enter and the rows laid out, nested by time, over a floor.
  const [enter, laid] = marks;
  const floor = Number(process.env.NESTED);
  const slices = events.filter((e) => e.ph === "X" && e.ts >= enter.ts && e.ts <= laid.ts && e.dur >= floor && e.tid === enter.tid).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const open = [];
  for (const e of slices) {
    while (open.length && open[open.length - 1] <= e.ts) open.pop();
    console.log(`${"  ".repeat(open.length)}${(e.dur / 1000).toFixed(3)} ${e.name}`);
    open.push(e.ts + e.dur);
  }
}
if (process.env.INVALIDATIONS) {
  const [enter, laid] = marks;
  for (const e of events.filter((e) => e.ts >= enter.ts && e.ts <= laid.ts && /Invalidation/.test(e.name))) {
    const d = e.args?.data ?? {};
    console.log(`${e.name} ${d.nodeName ?? ""} ${d.reason ?? ""} ${d.invalidationList ? JSON.stringify(d.invalidationList).slice(0, 160) : ""} ${d.subtree ? "subtree" : ""}`);
  }
}
if (process.env.SELECTOR_STATS) {
  const first = marks[0].ts;
  const last = marks[marks.length - 1].ts;
  const totals = new Map();
  for (const e of events) {
    if (e.name !== "SelectorStats" || e.ts < first || e.ts > last) continue;
    for (const s of e.args?.selector_stats?.selector_timings ?? []) {
      const t = totals.get(s.selector) ?? { us: 0, attempts: 0, matches: 0 };
      t.us += s["elapsed (us)"]; t.attempts += s.match_attempts; t.matches += s.match_count;
      totals.set(s.selector, t);
    }
  }
  for (const [selector, t] of [...totals].sort((a, b) => b[1].us - a[1].us).slice(0, 40)) console.log(`${(t.us / 1000).toFixed(3)} ms ${t.attempts} tried ${t.matches} matched  ${selector}`);
}
await close();
