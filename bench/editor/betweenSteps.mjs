// What the page does around the editor's scroll steps on the seeded
// 10,000-line note, for Corvane's editor and the bare one: the time of each
// step as the benchmark takes it, and the page's main-thread work from the end
// of one step to the start of the next (frames, idle callbacks, microtasks the
// step left, collections), by kind of task and, for script, by the function
// it ran. The CPU figure of pair.mjs --cpu counts that work, the steps' times
// do not. Usage: node bench/editor/betweenSteps.mjs [--note lines.md] [--steps N] [--top N]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandArgument as argument, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const note = argument("note", "lines.md");
const steps = Number(argument("steps", "10"));
const top = Number(argument("top", "16"));
/** Steps taken before tracing, so that the traced ones meet a page that has scrolled already, as the benchmark's do. */
const WARM_STEPS = 5;
const STEP_START = "corvane-step-start";
const STEP_END = "corvane-step-end";
/** Tasks that only wrap others: their children are counted instead. */
const WRAPPERS = new Set(["RunTask", "ThreadControllerImpl::RunTask"]);
/** Script entries named by the function they ran. */
const SCRIPT_ENTRIES = new Set(["FunctionCall", "FireIdleCallback", "FireAnimationFrame", "TimerFire", "RunMicrotasks", "EventDispatch"]);

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-between-steps-", minify: false });
const cdp = await page.context().newCDPSession(page);

/** The events of the page's main thread in `events`, each with the event that holds it (null for a task's own). */
function mainThreadTree(events, pid, tid) {
  const complete = events.filter((event) => event.pid === pid && event.tid === tid && event.ph === "X").sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const open = [];
  for (const event of complete) {
    while (open.length > 0 && open[open.length - 1].ts + open[open.length - 1].dur <= event.ts) open.pop();
    event.holder = open.length > 0 ? open[open.length - 1] : null;
    open.push(event);
  }
  return complete;
}

/** The name an event is counted under: a task's kind, and for script the function it ran. */
function label(event) {
  if (!SCRIPT_ENTRIES.has(event.name)) return event.name;
  const data = event.args?.data ?? {};
  const name = data.functionName || data.type || "";
  const where = data.url ? ` ${data.url.split("/").pop()}:${data.lineNumber ?? "?"}` : "";
  return `${event.name} ${name}${where}`.trim();
}

for (const kind of ["corvane", "bare"]) {
  await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
  for (let step = 0; step < WARM_STEPS; step++) await page.evaluate(() => window.timeScroll());
  const events = [];
  const collect = ({ value }) => events.push(...value);
  cdp.on("Tracing.dataCollected", collect);
  const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,blink.user_timing", transferMode: "ReportEvents" });
  const times = [];
  for (let step = 0; step < steps; step++) {
    times.push(
      await page.evaluate(
        ([start, end]) => {
          performance.mark(start);
          const ms = window.timeScroll();
          performance.mark(end);
          return ms;
        },
        [STEP_START, STEP_END],
      ),
    );
  }
  await cdp.send("Tracing.end");
  await done;
  cdp.off("Tracing.dataCollected", collect);
  const first = events.find((event) => event.name === STEP_START);
  const starts = events.filter((event) => event.name === STEP_START).map((event) => event.ts).sort((a, b) => a - b);
  const ends = events.filter((event) => event.name === STEP_END).map((event) => event.ts).sort((a, b) => a - b);
  const tree = mainThreadTree(events, first.pid, first.tid);
  const sums = new Map();
  let total = 0;
  for (let step = 0; step < ends.length; step++) {
    const next = starts[step + 1] ?? Infinity;
    for (const event of tree) {
      if (event.ts < ends[step] || event.ts >= next || WRAPPERS.has(event.name)) continue;
      // Only the outermost events of each task, so nothing is counted twice.
      if (event.holder !== null && !WRAPPERS.has(event.holder.name)) continue;
      const key = label(event);
      sums.set(key, (sums.get(key) ?? 0) + event.dur / 1000);
      total += event.dur / 1000;
    }
  }
  const count = Math.max(1, ends.length);
  const mean = times.reduce((sum, ms) => sum + ms, 0) / times.length;
  console.log(`\n== ${kind}: a step ${mean.toFixed(2)} ms as timed (traced); between steps ${(total / count).toFixed(2)} ms of main-thread work a step:`);
  for (const [key, ms] of [...sums].sort((a, b) => b[1] - a[1]).slice(0, top)) console.log(`  ${(ms / count).toFixed(2).padStart(7)} ms  ${key}`);
}
await close();
