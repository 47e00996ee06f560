// Traces the editor's scroll steps on the seeded 10,000-line note for
// Corvane's editor and the bare one, step by step: the elements in the
// content, the elements each style recalculation restyled, the objects each
// layout found dirty against all, and (with --invalidations) what invalidated
// style, by reason and by the node it started at. Usage:
// node bench/editor/stepTrace.mjs [--note lines.md] [--steps N] [--invalidations]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandArgument as argument, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const note = argument("note", "lines.md");
const steps = Number(argument("steps", "6"));
const withInvalidations = process.argv.includes("--invalidations");
const SETTLE_MS = 1_000;

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-step-trace-", minify: false });
const cdp = await page.context().newCDPSession(page);
for (const kind of ["corvane", "bare"]) {
  await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
  await page.waitForTimeout(SETTLE_MS);
  const events = [];
  const collect = ({ value }) => events.push(...value);
  cdp.on("Tracing.dataCollected", collect);
  const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  const categories = ["devtools.timeline", ...(withInvalidations ? ["disabled-by-default-devtools.timeline.invalidationTracking"] : [])];
  await cdp.send("Tracing.start", { categories: categories.join(","), transferMode: "ReportEvents" });
  const counts = [];
  for (let step = 0; step < steps; step++) {
    await page.evaluate(() => window.timeScroll());
    counts.push(await page.evaluate(() => document.querySelector(".cm-content").querySelectorAll("*").length));
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  }
  await cdp.send("Tracing.end");
  await done;
  cdp.off("Tracing.dataCollected", collect);
  console.log(`\n== ${kind}: elements in the content after each step: ${counts.join(" ")}`);
  for (const event of events) {
    if (event.ph !== "X") continue;
    if (event.name === "UpdateLayoutTree") console.log(`  style  ${(event.dur / 1000).toFixed(2).padStart(6)} ms  ${event.args?.elementCount ?? "?"} elements`);
    if (event.name === "Layout") {
      const begin = event.args?.beginData ?? {};
      console.log(`  layout ${(event.dur / 1000).toFixed(2).padStart(6)} ms  ${begin.dirtyObjects}/${begin.totalObjects} objects dirty, partial ${begin.partialLayout}`);
    }
  }
  if (!withInvalidations) continue;
  const reasons = new Map();
  for (const event of events) {
    if (!event.name.includes("Invalidat")) continue;
    const data = event.args?.data ?? {};
    const key = `${event.name}: ${data.reason ?? data.changedClass ?? data.changedAttribute ?? data.changedId ?? data.changedPseudo ?? ""} @ ${data.nodeName ?? ""} ${JSON.stringify(data.invalidationList ?? data.invalidatedSelectorId ?? "").slice(0, 160)}`;
    reasons.set(key, (reasons.get(key) ?? 0) + 1);
  }
  for (const [key, count] of [...reasons].sort((a, b) => b[1] - a[1]).slice(0, Number(process.env.TOPN ?? 40))) console.log(`  ${String(count).padStart(5)}x ${key}`);
}
await close();
