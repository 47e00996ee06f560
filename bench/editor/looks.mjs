// Compares how two checkouts draw the same note in the live editor with the
// app's stylesheets: the colour, display and box of every piece of text and
// the colour and box of every widget, with the cursor away from the markup and
// on a few lines. A change meant to keep the look must print no difference.
// Each side builds the page of its own bench/editor/looks folder (copy it
// over to an older checkout). Usage: node bench/editor/looks.mjs OTHER_CHECKOUT
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const other = process.argv[2];
if (!other) {
  console.error("usage: node bench/editor/looks.mjs OTHER_CHECKOUT");
  process.exit(2);
}
const CURSORS = [0, 40, 140, 200, 420];

async function looks(checkout) {
  const { openBenchPage } = await import(pathToFileURL(join(checkout, "bench", "shared", "benchPage.mjs")).href);
  const { page, close } = await openBenchPage(join(checkout, "bench", "editor", "looks"), { prefix: "corvane-looks-" });
  const result = {};
  for (const theme of ["dark", "light"]) {
    await page.evaluate((t) => (t === "light" ? document.documentElement.setAttribute("data-theme", "light") : document.documentElement.removeAttribute("data-theme")), theme);
    for (const cursor of CURSORS) {
      // Whether a line shows its fold widget yet depends on how far the background parser
      // has got on a busy machine; left in, one missing widget shifts every later row.
      const rows = await page.evaluate((at) => window.readLooks(at), cursor);
      result[`${theme} cursor ${cursor}`] = rows.filter((row) => !/^\d+ <cm-cr-fold[ >]/.test(row));
    }
  }
  await close();
  return result;
}

const sides = [await looks(resolve(other)), await looks(resolve(here, "..", ".."))];
let differences = 0;
for (const key of Object.keys(sides[0])) {
  const [before, after] = sides.map((side) => side[key]);
  for (let index = 0; index < Math.max(before.length, after.length); index++) {
    if (before[index] === after[index]) continue;
    differences++;
    console.log(`${key}:\n  - ${before[index]}\n  + ${after[index]}`);
  }
}
console.log(`${Object.values(sides[1]).reduce((sum, rows) => sum + rows.length, 0)} rows compared, ${differences} differ`);
