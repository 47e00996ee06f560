// Splits each scroll step on the seeded 10,000-line note into the editor's
// phases, for Corvane's editor and the bare one, as the benchmark takes the
// steps (the note opened, ten keys typed, then the steps): the DOM update (the
// editor's drawing of the new lines, with the page's own removing and
// inserting of nodes inside it), the measuring (the style and layout it forces,
// and reading the lines back), the view plugins' updates, and how many times
// each ran. It wraps the editor's internal methods and the DOM's node methods
// in the page, so the figures carry a little of that cost. Usage:
// node bench/editor/stepPhases.mjs [--note lines.md] [--steps N] [--no-typing]
// With --no-typing the bare editor's background parser has not reached the
// lines a step brings in, so it draws them as text alone, without
// highlighting: about 130 elements a screen against about 450, and a step
// about half as long; a key typed sets the parser going ahead of the screen.
// Corvane's editor parses ahead of the screen either way.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandArgument as argument, median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const note = argument("note", "lines.md");
const steps = Number(argument("steps", "15"));
const typing = !process.argv.includes("--no-typing");
const KEYS = 10;

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-step-phases-" });

/** Wraps the mounted editor's phases and the DOM's node methods with timers kept in `window.stepPhases`. */
function instrument() {
  const content = document.querySelector(".cm-content");
  // The editor keeps its view on the content element under a property of its own.
  const key = Object.keys(content).find((name) => name.startsWith("cm"));
  const view = content[key]?.view;
  if (!view?.docView || !view.viewState) throw new Error("the editor's view is not reachable from its content element");
  window.stepPhases = { dom: 0, measure: 0, plugins: 0, removing: 0, inserting: 0, domRuns: 0, measureRuns: 0, redraws: 0 };
  // Timers add to the phases of the editor instrumented last, looked up at each call.
  const timed = (target, name, field, count, after) => {
    const original = target[name];
    target[name] = function (...args) {
      const start = performance.now();
      const result = original.apply(this, args);
      const phases = window.stepPhases;
      if (!phases) return result;
      phases[field] += performance.now() - start;
      if (count) phases[count]++;
      after?.(result, phases);
      return result;
    };
  };
  timed(view.docView, "update", "dom", "domRuns", (redrawn, phases) => redrawn && phases.redraws++);
  timed(view.viewState, "measure", "measure", "measureRuns");
  timed(view, "updatePlugins", "plugins");
  // The DOM's methods are wrapped once for both editors, so each meets the same cost of it.
  if (window.stepPhasesNodes) return;
  window.stepPhasesNodes = true;
  timed(Node.prototype, "removeChild", "removing");
  timed(Element.prototype, "remove", "removing");
  for (const name of ["insertBefore", "appendChild", "replaceChild"]) timed(Node.prototype, name, "inserting");
}

for (const kind of ["corvane", "bare"]) {
  await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
  if (typing) {
    for (let key = 0; key < KEYS; key++) {
      await page.evaluate(() => window.armKey());
      await page.keyboard.press("x");
      await page.evaluate(() => window.lastKeyMs());
    }
  }
  await page.evaluate(instrument);
  const rows = [];
  for (let step = 0; step < steps; step++) {
    await page.evaluate(() => {
      for (const field of Object.keys(window.stepPhases)) window.stepPhases[field] = 0;
    });
    const ms = await page.evaluate(() => window.timeScroll());
    const drawn = await page.evaluate(() => {
      const lines = document.querySelectorAll(".cm-content .cm-line");
      return { elements: document.querySelector(".cm-content").querySelectorAll("*").length, plainLines: [...lines].filter((line) => line.children.length === 0).length / lines.length };
    });
    rows.push({ ms, ...drawn, ...(await page.evaluate(() => ({ ...window.stepPhases }))) });
  }
  await page.evaluate(() => {
    window.stepPhases = null;
  });
  const middle = (field) => median(rows.map((row) => row[field])).toFixed(2);
  console.log(`${kind}: a step ${middle("ms")} ms (medians of ${steps} steps${typing ? `, after ${KEYS} keys` : ""})`);
  console.log(`  DOM update ${middle("dom")} ms (removing nodes ${middle("removing")} ms, inserting ${middle("inserting")} ms), ${middle("domRuns")} runs, ${middle("redraws")} redrawing`);
  console.log(`  measuring ${middle("measure")} ms, ${middle("measureRuns")} runs; plugins ${middle("plugins")} ms`);
  console.log(`  ${Math.round(median(rows.map((row) => row.elements)))} elements in the content after a step, ${(100 * median(rows.map((row) => row.plainLines))).toFixed(0)}% of its lines with text alone`);
}
await close();
