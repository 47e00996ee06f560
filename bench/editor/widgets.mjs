// Times what the live preview's heavy widgets cost to make, apart from the
// editor: each table of the seeded notes rendered, sanitised and copied, new and
// again, and each block formula, medians of five rounds.
// Usage: node bench/editor/widgets.mjs
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ROUNDS = 5;

const { page, close } = await openBenchPage(join(here, "widgets"), { prefix: "corvane-bench-widgets-" });
for (const note of ["heavy", "lines"]) {
  const rounds = [];
  for (let round = 0; round < ROUNDS; round++) rounds.push(await page.evaluate(([n, r]) => window.timeWidgets(n, r), [note, round]));
  const figure = (key) => median(rounds.map((row) => row[key])).toFixed(3);
  console.log(`${note}.md: ${rounds[0].tables} tables, ${figure("tableMs")} ms each new, ${figure("tableAgainMs")} ms again; ${rounds[0].formulas} block formulas, ${figure("formulaMs")} ms each new`);
}
await close();
