// Builds the planner-view benchmark page (production build), serves it on
// 127.0.0.1 and times the Calendar against its baselines in Debian's
// Chromium, in interleaved rounds.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ROUNDS = 9;
const WARM_UP = 2;
const FIGURES = [
  { name: "planner-month-step", program: "timeMonthStep", baseline: "timeMonthBaseline", target: 1.5 },
  { name: "planner-index-change", program: "timeIndexChange", baseline: "timeWeekBaseline", target: 1.5 },
];

const { page, close } = await openBenchPage(join(here, "page"), {
  prefix: "corvane-bench-planner-view-",
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  viewport: { width: 1400, height: 900 },
  readyTimeoutMs: 180_000,
});
console.log(await page.evaluate(() => window.describe()));
const lines = [];
for (const figure of FIGURES) {
  const call = (name) => page.evaluate((fn) => window[fn](), name);
  for (let round = 0; round < WARM_UP; round++) {
    await call(figure.program);
    await call(figure.baseline);
  }
  const program = [];
  const baseline = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (const kind of round % 2 ? ["baseline", "program"] : ["program", "baseline"]) {
      (kind === "program" ? program : baseline).push(await call(figure[kind]));
    }
  }
  const p = median(program);
  const b = median(baseline);
  console.log(`${figure.name}: view ${p.toFixed(2)} ms, baseline ${b.toFixed(2)} ms`);
  lines.push(`${figure.name}: ${(p / b).toFixed(2)}x (target <= ${figure.target.toFixed(2)}x)`);
}
for (const line of lines) console.log(line);
await close();
