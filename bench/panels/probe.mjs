// Counts what the search panel does from Enter until its first rows are laid
// out: the browser's style recalculations and layouts (with their times), the
// rows drawn and their elements, beside the panel's time.
// Usage: node bench/panels/probe.mjs [rounds]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.argv[2] ?? 20);
const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-bench-probe-", define: { "process.env.NODE_ENV": JSON.stringify("production") }, readyTimeoutMs: 120_000 });
const cdp = await page.context().newCDPSession(page);
await cdp.send("Performance.enable");
const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
const WANTED = ["RecalcStyleCount", "RecalcStyleDuration", "LayoutCount", "LayoutDuration", "Nodes"];
for (let round = 0; round < 3; round++) await page.evaluate(() => window.timeSearchPanel("plan"));
const parts = {};
for (let round = 0; round < rounds; round++) {
  await page.evaluate(() => window.primeSearchPanel("plan"));
  const before = await metrics();
  const drawn = await page.evaluate(() => window.enterPrimed());
  const after = await metrics();
  await page.evaluate(() => window.unmountPanel());
  const sample = { ...drawn };
  for (const name of WANTED) sample[name] = name.endsWith("Duration") ? (after[name] - before[name]) * 1000 : after[name] - before[name];
  for (const [key, value] of Object.entries(sample)) (parts[key] ??= []).push(value);
}
for (const [key, values] of Object.entries(parts)) console.log(`${key.padEnd(22)} ${median(values).toFixed(2)}`);
await close();
