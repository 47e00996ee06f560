// Builds the backlinks-panel benchmark page (production build), serves it on
// 127.0.0.1, and times the panel's rows in Debian's Chromium against the
// engine call it draws from, in interleaved rounds.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ROUNDS = 20;
/** Untimed runs of each first, so both run compiled code. */
const WARM_UP = 5;
const TARGET = 3.0;

const { page, close } = await openBenchPage(join(here, "page"), {
  prefix: "corvane-bench-backlinks-",
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  readyTimeoutMs: 120_000,
});
const counts = await page.evaluate(() => window.linkCounts());
console.log(`linked note: ${counts.notes} linking notes, ${counts.mentions} links`);
for (let round = 0; round < WARM_UP; round++) {
  await page.evaluate(() => window.timePanelRows());
  await page.evaluate(() => window.timeGetBacklinks());
}
const samples = { panel: [], baseline: [] };
for (let round = 0; round < ROUNDS; round++) {
  for (const kind of round % 2 ? ["baseline", "panel"] : ["panel", "baseline"]) {
    samples[kind].push(await page.evaluate(kind === "panel" ? () => window.timePanelRows() : () => window.timeGetBacklinks()));
  }
}
const panel = median(samples.panel);
const baseline = median(samples.baseline);
console.log(`backlinks panel rows: ${panel.toFixed(2)} ms, getBacklinks ${baseline.toFixed(2)} ms`);
console.log(`backlinks-panel-rows: ${(panel / baseline).toFixed(2)}x (target <= ${TARGET.toFixed(2)}x)`);
await close();
