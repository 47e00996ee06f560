// Splits each key typed mid-document in the seeded 10,000-line note into the
// editor's phases, for Corvane's editor and the bare one, as the benchmark
// types them (the note opened, the cursor put mid-document, then the keys):
// from the key press to the transaction (the input handlers and reading the
// changed DOM), the new state (every state field, the parser's reparse among
// them), the height map's update, the DOM update, the view plugins' updates,
// and how many lines the DOM update drew again besides the one typed in (a
// line drawn again costs its building now and its layout in the next frame).
// It wraps the editor's internal methods in the page, so the figures carry a
// little of that cost. Usage: node bench/editor/keyPhases.mjs [--note lines.md] [--keys N] [--list]
// (--list prints the lines drawn again, with how many keys drew each).
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandArgument as argument, median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const note = argument("note", "lines.md");
const keys = Number(argument("keys", "30"));
const list = process.argv.includes("--list");

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-key-phases-" });

/** Wraps the mounted editor's phases with timers kept in `window.keyPhases`. */
function instrument() {
  const content = document.querySelector(".cm-content");
  // The editor keeps its view on the content element under a property of its own.
  const key = Object.keys(content).find((name) => name.startsWith("cm"));
  const view = content[key]?.view;
  if (!view?.docView || !view.viewState) throw new Error("the editor's view is not reachable from its content element");
  const phases = { input: 0, state: 0, heights: 0, dom: 0, plugins: 0, redrawnLines: 0 };
  window.keyPhases = phases;
  let pressed = 0;
  content.addEventListener("keydown", () => (pressed = performance.now()), { capture: true });
  const timed = (target, name, field) => {
    const original = target[name];
    target[name] = function (...args) {
      const start = performance.now();
      const result = original.apply(this, args);
      phases[field] += performance.now() - start;
      return result;
    };
  };
  const dispatch = view.dispatch;
  view.dispatch = function (...args) {
    if (pressed) phases.input += performance.now() - pressed;
    pressed = 0;
    return dispatch.apply(this, args);
  };
  timed(view.viewState, "update", "heights");
  timed(view, "updatePlugins", "plugins");
  timed(view.docView, "update", "dom");
  // The lines the DOM update draws again: those the changed ranges span, less the one with the cursor.
  const updateInner = view.docView.updateInner;
  view.docView.updateInner = function (ranges, ...rest) {
    const { doc, selection } = view.state;
    const lines = new Set();
    for (const range of ranges) {
      const last = doc.lineAt(Math.min(range.toB, doc.length)).number;
      for (let line = doc.lineAt(Math.min(range.fromB, doc.length)).number; line <= last; line++) lines.add(line);
    }
    lines.delete(doc.lineAt(selection.main.head).number);
    phases.redrawnLines += lines.size;
    if (window.keyPhasesList) for (const line of lines) window.keyPhasesList.push(doc.line(line).text);
    return updateInner.call(this, ranges, ...rest);
  };
  // A transaction computes its state when first asked, at the start of the view's update. Both
  // editors share the transaction's class, so it is wrapped once and adds to the editor instrumented last.
  if (window.keyPhasesState) return;
  window.keyPhasesState = true;
  const transaction = Object.getPrototypeOf(view.state.update({}));
  const stateGetter = Object.getOwnPropertyDescriptor(transaction, "state").get;
  Object.defineProperty(transaction, "state", {
    configurable: true,
    get() {
      const start = performance.now();
      const state = stateGetter.call(this);
      if (window.keyPhases) window.keyPhases.state += performance.now() - start;
      return state;
    },
  });
}

for (const kind of ["corvane", "bare"]) {
  await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
  await page.evaluate(instrument);
  if (list) await page.evaluate(() => (window.keyPhasesList = []));
  const rows = [];
  for (let index = 0; index < keys; index++) {
    await page.evaluate(() => {
      for (const field of Object.keys(window.keyPhases)) window.keyPhases[field] = 0;
      window.armKey();
    });
    await page.keyboard.press("x");
    const ms = await page.evaluate(() => window.lastKeyMs());
    rows.push({ ms, ...(await page.evaluate(() => ({ ...window.keyPhases }))) });
  }
  const middle = (field, digits = 2) => median(rows.map((row) => row[field])).toFixed(digits);
  console.log(`${kind}: a key ${middle("ms")} ms (medians of ${keys} keys)`);
  console.log(`  key press to transaction ${middle("input")} ms; new state ${middle("state")} ms; height map ${middle("heights")} ms`);
  console.log(`  DOM update ${middle("dom")} ms, ${middle("redrawnLines", 0)} lines drawn again besides the one typed in; plugins ${middle("plugins")} ms`);
  if (list) {
    const counts = new Map();
    for (const text of await page.evaluate(() => window.keyPhasesList.splice(0))) counts.set(text, (counts.get(text) ?? 0) + 1);
    for (const [text, count] of counts) console.log(`    ${count}x ${JSON.stringify(text.slice(0, 160))}`);
  }
}
await close();
