// Splits the search panel's time from Enter until its first rows are laid out
// into the search, the rest of the key's handling (rendering and drawing the
// rows) and the layout, as medians beside vault.search alone.
// Usage: node bench/search-panel/split.mjs [rounds]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.argv[2] ?? 40);
const { page, close } = await openBenchPage(join(here, "..", "panels", "page"), { prefix: "corvane-bench-split-", define: { "process.env.NODE_ENV": JSON.stringify("production") }, readyTimeoutMs: 120_000 });
for (let round = 0; round < 5; round++) await page.evaluate(() => window.splitSearchPanel("plan"));
const parts = {};
for (let round = 0; round < rounds; round++) {
  const split = await page.evaluate(() => window.splitSearchPanel("plan"));
  split["vault.search alone"] = await page.evaluate(() => window.timeSearch("plan"));
  for (const [key, value] of Object.entries(split)) (parts[key] ??= []).push(value);
}
for (const [key, values] of Object.entries(parts)) console.log(`${key.padEnd(20)} ${median(values).toFixed(2)} ms`);
await close();
