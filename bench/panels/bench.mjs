// Builds the side-panel benchmark page (production build), serves it on
// 127.0.0.1, and times the file explorer or the search panel in Debian's
// Chromium against the engine call each draws from, in interleaved rounds.
// Usage: node bench.mjs explorer | search-panel
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));

const which = process.argv[2];
if (which !== "explorer" && which !== "search-panel") {
  console.error("usage: bench.mjs explorer | search-panel");
  process.exit(2);
}
const ROUNDS = 15;

/** A word of the generator's common words, found in most notes. */
const COMMON_WORD = "plan";
const TARGETS = { firstPaint: 3.0, expandAll: 2.0, search: 1.3, typingFrame: 1.0 };
/** The longest a frame may take while typing into the search over 50,000 notes. */
const TYPING_FRAME_LIMIT_MS = 100;
/** Words typed into the large vault's search, one key at a time, as a quick typist does. */
const TYPED_WORDS = ["plan", "garden next", "recipe -travel"];
const KEY_DELAY_MS = 70;
/** How long the watch goes on after the last key: past the typing delay and the search it starts. */
const SETTLE_MS = 600;

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-bench-panels-", define: { "process.env.NODE_ENV": JSON.stringify("production") }, readyTimeoutMs: 120_000 });

/** Interleaved rounds of the panel and its baseline; answers both medians. */
async function compare(panel, baseline, argument) {
  const samples = { panel: [], baseline: [] };
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 ? ["baseline", "panel"] : ["panel", "baseline"];
    for (const kind of order) samples[kind].push(await page.evaluate(kind === "panel" ? panel : baseline, argument));
  }
  return { panel: median(samples.panel), baseline: median(samples.baseline) };
}

const figures = [];
if (which === "explorer") {
  // One warm-up of each, so both run compiled code.
  await page.evaluate(() => window.timeExplorerMount());
  await page.evaluate(() => window.timeTreeAfterSave());
  const paint = await compare(() => window.timeExplorerMount(), () => window.timeTreeAfterSave());
  console.log(`explorer first paint: ${paint.panel.toFixed(2)} ms, getTree after a save ${paint.baseline.toFixed(2)} ms`);
  figures.push(`explorer-first-paint: ${(paint.panel / paint.baseline).toFixed(2)}x (target <= ${TARGETS.firstPaint.toFixed(2)}x)`);
  const expand = await compare(() => window.timeExpandAll(), () => window.timeTreeAfterSave());
  console.log(`explorer expand all: ${expand.panel.toFixed(2)} ms, getTree after a save ${expand.baseline.toFixed(2)} ms`);
  figures.push(`explorer-expand-all: ${(expand.panel / expand.baseline).toFixed(2)}x (target <= ${TARGETS.expandAll.toFixed(2)}x)`);
} else {
  const hits = await page.evaluate((word) => window.hits(word), COMMON_WORD);
  console.log(`search "${COMMON_WORD}": ${hits} hits`);
  await page.evaluate((word) => window.timeSearchPanel(word), COMMON_WORD);
  await page.evaluate((word) => window.timeSearch(word), COMMON_WORD);
  const search = await compare(
    (word) => window.timeSearchPanel(word),
    (word) => window.timeSearch(word),
    COMMON_WORD,
  );
  console.log(`search panel results: ${search.panel.toFixed(2)} ms, vault.search ${search.baseline.toFixed(2)} ms`);
  figures.push(`search-panel-results: ${(search.panel / search.baseline).toFixed(2)}x (target <= ${TARGETS.search.toFixed(2)}x)`);

  // Bad input: typing into the search of a 50,000-note vault keeps every frame short.
  await page.evaluate(() => window.mountLargeSearch());
  const box = page.getByRole("combobox", { name: "Search the vault" });
  let longest = 0;
  for (const word of TYPED_WORDS) {
    await box.fill("");
    await page.waitForTimeout(SETTLE_MS);
    await page.evaluate(() => window.watchFrames());
    await box.pressSequentially(word, { delay: KEY_DELAY_MS });
    await page.waitForTimeout(SETTLE_MS);
    const frame = await page.evaluate(() => window.longestFrame());
    console.log(`typing "${word}" into the search over 50,000 notes: longest frame ${frame.toFixed(1)} ms`);
    longest = Math.max(longest, frame);
  }
  figures.push(`search-typing-50k-longest-frame: ${(longest / TYPING_FRAME_LIMIT_MS).toFixed(2)}x (target <= ${TARGETS.typingFrame.toFixed(2)}x)`);
}
for (const line of figures) console.log(line);
await close();
