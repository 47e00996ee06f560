// Builds the database-view benchmark page (production build), serves it on
// 127.0.0.1 and times the view against its baselines in Debian's Chromium, in
// interleaved rounds.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openBenchPage, timePageFigures } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ROUNDS = 9;
const WARM_UP = 2;
const FIGURES = [
  { name: "database-sort-5k", program: "timeSort", baseline: "timeSortBaseline", target: 1.5 },
  { name: "database-row-change-5k", program: "timeRowChange", baseline: "timeQuery", target: 2.0 },
  { name: "database-scroll-5k", program: "timeScroll", baseline: "timeScrollBaseline", target: 1.2 },
];

const { page, close } = await openBenchPage(join(here, "page"), {
  prefix: "corvane-bench-database-view-",
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  viewport: { width: 1400, height: 900 },
  readyTimeoutMs: 180_000,
});
console.log(await page.evaluate(() => window.describe()));
await timePageFigures(page, FIGURES, { rounds: ROUNDS, warmUp: WARM_UP });
// Bad input: sorting by a column of mixed value kinds keeps every task under a frame budget of 100 ms.
console.log(`longest task while sorting a mixed column: ${(await page.evaluate(() => window.longestSortTask())).toFixed(0)} ms (limit 100 ms)`);
await close();
