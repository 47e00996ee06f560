// Times, for keys typed mid-document in the seeded 10,000-line note, the
// comparisons of the decoration sets before and after each key that the
// editor library makes: the height map's (the sets given by state fields,
// every point) and the DOM's (every set), each repeated in the page, and each
// changed set compared alone, with its size, for Corvane's editor. A set the
// editor was given before is skipped whole; in any other the comparison walks
// every decoration of each stretch that holds a replacement, and at each
// replacement it moves every other set it walks on, so more sets cost more
// per replacement. Usage: node bench/editor/decoCompare.mjs [--note lines.md] [--keys N]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandArgument as argument, median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const note = argument("note", "lines.md");
const keys = Number(argument("keys", "20"));
const REPEATS = 50;

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-deco-compare-" });
await page.evaluate(([n]) => window.prepare("corvane", n), [note]);
// The first keys send the parser on; the figures are of the keys after them.
for (let key = 0; key < 5; key++) await page.keyboard.press("x");
await page.waitForTimeout(500);
await page.evaluate((repeats) => {
  const content = document.querySelector(".cm-content");
  // The editor keeps its view on the content element under a property of its own.
  const view = content[Object.keys(content).find((name) => name.startsWith("cm"))].view;
  window.decoCompare = [];
  const update = view.update;
  view.update = function (transactions) {
    const stateBefore = view.viewState.stateDeco.slice();
    const allBefore = view.docView.decorations.slice();
    update.call(this, transactions);
    if (transactions.length !== 1 || !transactions[0].docChanged) return;
    const stateAfter = view.viewState.stateDeco;
    const allAfter = view.docView.decorations;
    const RangeSet = allAfter.find((set) => typeof set?.constructor?.compare === "function").constructor;
    const { changes } = transactions[0];
    const comparator = { compareRange() {}, comparePoint() {}, boundChange() {} };
    const time = (before, after, minPoint) => {
      const start = performance.now();
      for (let run = 0; run < repeats; run++) RangeSet.compare(before, after, changes, comparator, minPoint);
      return ((performance.now() - start) / repeats) * 1000;
    };
    const sets = allAfter.map((set, index) => (set === allBefore[index] ? null : { index, size: set.size, us: time([allBefore[index]], [set], -1) }));
    window.decoCompare.push({ heights: time(stateBefore, stateAfter, 0), dom: time(allBefore, allAfter, -1), sets: sets.filter((set) => set !== null) });
  };
}, REPEATS);
for (let key = 0; key < keys; key++) {
  await page.keyboard.press("x");
  await page.waitForTimeout(20);
}
const rows = await page.evaluate(() => window.decoCompare);
console.log(`corvane, ${rows.length} keys: the height map's comparison ${median(rows.map((row) => row.heights)).toFixed(0)} µs, the DOM's ${median(rows.map((row) => row.dom)).toFixed(0)} µs a key`);
const byIndex = new Map();
for (const row of rows) for (const set of row.sets) byIndex.set(set.index, [...(byIndex.get(set.index) ?? []), set]);
for (const [index, sets] of [...byIndex].sort((a, b) => a[0] - b[0])) {
  console.log(`  set ${index}: changed at ${sets.length} keys, ${median(sets.map((set) => set.size))} decorations, ${median(sets.map((set) => set.us)).toFixed(0)} µs alone`);
}
await close();
