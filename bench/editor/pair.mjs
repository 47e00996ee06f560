// Times Corvane's editor in two checkouts side by side: each checkout's page
// is built by its own code in its own Chromium, and the two take turns, round
// by round, opening the note, typing keys and taking scroll steps on it. Both meet
// the same load on a busy machine, so their medians can be compared where two
// separate runs of bench/run editor swing too much. Usage:
// node bench/editor/pair.mjs OTHER_CHECKOUT [--note lines.md|big.md|heavy.md] [--rounds N]
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { median } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const argument = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? process.argv[index + 1] : fallback;
};
const other = process.argv[2];
if (!other || other.startsWith("--")) {
  console.error("usage: node bench/editor/pair.mjs OTHER_CHECKOUT [--note lines.md] [--rounds N]");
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
for (const side of sides) Object.assign(side, await openSide(side.checkout, `corvane-pair-${side.name}-`), { opens: [], keys: [], scrolls: [] });
for (let round = 0; round < rounds; round++) {
  for (const side of round % 2 ? [...sides].reverse() : sides) {
    const { page } = side;
    for (let open = 0; open < OPENS_PER_ROUND; open++) side.opens.push(await page.evaluate((n) => window.timeOpen("corvane", n), note));
    await page.evaluate((n) => window.prepare("corvane", n), note);
    for (let key = 0; key < KEYS_PER_ROUND; key++) {
      await page.evaluate(() => window.armKey());
      await page.keyboard.press("x");
      side.keys.push(await page.evaluate(() => window.lastKeyMs()));
    }
    for (let step = 0; step < SCROLLS_PER_ROUND; step++) side.scrolls.push(await page.evaluate(() => window.timeScroll()));
  }
}
for (const side of sides) {
  console.log(`${side.name} (${side.checkout}): open ${median(side.opens).toFixed(2)} ms, type ${median(side.keys).toFixed(2)} ms, scroll ${median(side.scrolls).toFixed(2)} ms, ${side.keys.length} keys and ${side.scrolls.length} steps on ${note}`);
  await side.close();
}
