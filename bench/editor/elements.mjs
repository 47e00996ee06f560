// Counts the elements the editor draws on a screen of the seeded 10,000-line
// note after a few scroll steps, by what made them (KaTeX, widget buffers,
// hidden markers, lines, ...), for Corvane's editor and the bare one. With
// --buffers, also Corvane's widget buffers by the nodes on either side of each,
// which tells the widgets that brought them. Usage:
// node bench/editor/elements.mjs [--note lines.md] [--steps N] [--buffers]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { commandArgument as argument, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const note = argument("note", "lines.md");
const steps = Number(argument("steps", "5"));
const withBuffers = process.argv.includes("--buffers");

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-elements-" });
for (const kind of ["corvane", "bare"]) {
  await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
  for (let step = 0; step < steps; step++) await page.evaluate(() => window.timeScroll());
  // Lets the parser and the deferred decorating catch up with the screen.
  await page.waitForTimeout(500);
  const counts = await page.evaluate(() => {
    const content = document.querySelector(".cm-content");
    const groups = {};
    let total = 0;
    for (const element of content.querySelectorAll("*")) {
      total++;
      const katex = element.closest(".katex");
      const key = katex ? "katex" : `${element.tagName.toLowerCase()}.${[...element.classList].sort().join(".")}`;
      groups[key] = (groups[key] ?? 0) + 1;
    }
    return { total, lines: content.querySelectorAll(".cm-line").length, groups };
  });
  console.log(`${kind}: ${counts.total} elements in ${counts.lines} lines`);
  for (const [key, count] of Object.entries(counts.groups).sort((a, b) => b[1] - a[1]).slice(0, Number(process.env.TOPN ?? 25))) console.log(`  ${String(count).padStart(5)}  ${key}`);
  if (!withBuffers || kind !== "corvane") continue;
  const neighbours = await page.evaluate(() => {
    const name = (node) => (!node ? "(none)" : node.nodeType === Node.TEXT_NODE ? "(text)" : `${node.tagName.toLowerCase()}.${[...node.classList].join(".")}`);
    const groups = {};
    for (const buffer of document.querySelectorAll(".cm-content img.cm-widgetBuffer")) {
      const key = `${name(buffer.previousSibling)} | buffer | ${name(buffer.nextSibling)}`;
      groups[key] = (groups[key] ?? 0) + 1;
    }
    return groups;
  });
  console.log("widget buffers by their neighbours:");
  for (const [key, count] of Object.entries(neighbours).sort((a, b) => b[1] - a[1])) console.log(`  ${String(count).padStart(5)}  ${key}`);
}
await close();
