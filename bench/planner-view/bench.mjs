// Builds the planner-view benchmark page (production build), serves it on
// 127.0.0.1 and times the Calendar against its baselines in Debian's
// Chromium, in interleaved rounds.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, timePageFigures } from "../shared/benchPage.mjs";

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
await timePageFigures(page, FIGURES, { rounds: ROUNDS, warmUp: WARM_UP });
await close();
