// Times Corvane's editor in two checkouts side by side: each checkout's page
// is built by its own code in its own Chromium, and the two take turns, round
// by round, opening the note, typing keys and taking scroll steps on it. Both meet
// the same load on a busy machine, so their medians can be compared where two
// separate runs of bench/run editor swing too much. Usage:
// node bench/editor/pair.mjs OTHER_CHECKOUT [--note lines.md|big.md|heavy.md] [--rounds N] [--bare] [--cpu [--split]]
// --cpu: also the page's main-thread CPU time for each round's scroll steps, which
// other processes' load disturbs far less than the steps' wall time.
// --split (with --cpu): that CPU time also in two parts, read just before and
// just after each step: the step with what the page runs before it answers the
// reading (the microtasks the step left, often the frame that follows), and the
// rest between the steps (parsing ahead, idle work). Only the step itself is in
// the steps' wall time. Reading the counter costs the page a little each time.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { commandArgument as argument, median } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const other = process.argv[2];
if (!other || other.startsWith("--")) {
  console.error("usage: node bench/editor/pair.mjs OTHER_CHECKOUT [--note lines.md] [--rounds N] [--bare] [--cpu [--split]]");
  process.exit(2);
}
const note = argument("note", "lines.md");
const rounds = Number(argument("rounds", "8"));
const KEYS_PER_ROUND = 10;
const SCROLLS_PER_ROUND = 10;
const OPENS_PER_ROUND = 3;

/** Opens a checkout's editor page with that checkout's own page builder, so each side runs its own code. */
async function openSide(checkout, prefix) {
  const { openBenchPage } = await import(pathToFileURL(join(checkout, "bench", "shared", "benchPage.mjs")).href);
  return openBenchPage(join(checkout, "bench", "editor", "page"), { prefix });
}

const sides = [
  { name: "other", checkout: resolve(other) },
  { name: "this", checkout: resolve(here, "..", "..") },
];
// --bare: each side also times the bare editor in its own page, and the figures are
// also given against it: two Chromiums on a busy machine can differ by more than a
// change does, and a ratio within one page cancels that out.
const withBare = process.argv.includes("--bare");
const kinds = withBare ? ["corvane", "bare"] : ["corvane"];
const withCpu = process.argv.includes("--cpu");
const withSplit = withCpu && process.argv.includes("--split");
const blank = () => ({ opens: [], keys: [], scrolls: [], scrollCpu: [], stepCpu: [] });
for (const side of sides) {
  Object.assign(side, await openSide(side.checkout, `corvane-pair-${side.name}-`), { corvane: blank(), bare: blank() });
  if (withCpu) {
    side.cdp = await side.page.context().newCDPSession(side.page);
    await side.cdp.send("Performance.enable");
  }
}
/** The page's main-thread CPU time so far, in milliseconds. */
async function threadTime(side) {
  const { metrics } = await side.cdp.send("Performance.getMetrics");
  return metrics.find((metric) => metric.name === "ThreadTime").value * 1000;
}
for (let round = 0; round < rounds; round++) {
  for (const side of round % 2 ? [...sides].reverse() : sides) {
    const { page } = side;
    for (const kind of round % 2 ? [...kinds].reverse() : kinds) {
      const figures = side[kind];
      for (let open = 0; open < OPENS_PER_ROUND; open++) figures.opens.push(await page.evaluate(([k, n]) => window.timeOpen(k, n), [kind, note]));
      await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
      for (let key = 0; key < KEYS_PER_ROUND; key++) {
        await page.evaluate(() => window.armKey());
        await page.keyboard.press("x");
        figures.keys.push(await page.evaluate(() => window.lastKeyMs()));
      }
      const cpuBefore = withCpu ? await threadTime(side) : 0;
      let inSteps = 0;
      for (let step = 0; step < SCROLLS_PER_ROUND; step++) {
        const stepBefore = withSplit ? await threadTime(side) : 0;
        figures.scrolls.push(await page.evaluate(() => window.timeScroll()));
        if (withSplit) inSteps += (await threadTime(side)) - stepBefore;
      }
      if (withCpu) figures.scrollCpu.push(((await threadTime(side)) - cpuBefore) / SCROLLS_PER_ROUND);
      if (withSplit) figures.stepCpu.push(inSteps / SCROLLS_PER_ROUND);
    }
  }
}
for (const side of sides) {
  const { corvane, bare } = side;
  console.log(`${side.name} (${side.checkout}): open ${median(corvane.opens).toFixed(2)} ms, type ${median(corvane.keys).toFixed(2)} ms, scroll ${median(corvane.scrolls).toFixed(2)} ms, ${corvane.keys.length} keys and ${corvane.scrolls.length} steps on ${note}`);
  if (withBare) {
    const ratio = (name) => (median(corvane[name]) / median(bare[name])).toFixed(3);
    if (withCpu) console.log(`  scroll CPU a step: ${median(corvane.scrollCpu).toFixed(2)} ms, bare ${median(bare.scrollCpu).toFixed(2)} ms, against bare ${(median(corvane.scrollCpu) / median(bare.scrollCpu)).toFixed(3)}x`);
    if (withSplit) {
      const between = (figures) => figures.scrollCpu.map((all, index) => all - figures.stepCpu[index]);
      console.log(`    from before to after each step: ${median(corvane.stepCpu).toFixed(2)} ms, bare ${median(bare.stepCpu).toFixed(2)} ms, against bare ${(median(corvane.stepCpu) / median(bare.stepCpu)).toFixed(3)}x`);
      console.log(`    between the steps: ${median(between(corvane)).toFixed(2)} ms, bare ${median(between(bare)).toFixed(2)} ms`);
    }
    console.log(`  bare: open ${median(bare.opens).toFixed(2)} ms, type ${median(bare.keys).toFixed(2)} ms, scroll ${median(bare.scrolls).toFixed(2)} ms; against bare: open ${ratio("opens")}x, type ${ratio("keys")}x, scroll ${ratio("scrolls")}x`);
  }
  await side.close();
}
