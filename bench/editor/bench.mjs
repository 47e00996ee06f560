// Builds the benchmark page, serves it on 127.0.0.1, and times both editors in
// Debian's Chromium through playwright-core in interleaved rounds.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { median, openBenchPage } from "../shared/benchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));

const OPEN_ROUNDS = 7;
const KEY_ROUNDS = 5;
const KEYS_PER_ROUND = 10;
const SCROLL_STEPS = 10;
const NOTES = [
  ["1mb", "big.md"],
  ["10k-lines", "lines.md"],
];
const TARGETS = { open: 2.0, type: 1.5, scroll: 1.5, html: 2.5 };
const HTML_ROUNDS = 9;

const { page, close } = await openBenchPage(join(here, "page"), { prefix: "corvane-bench-editor-" });

const figures = [];
for (const [label, note] of NOTES) {
  const open = { corvane: [], bare: [] };
  for (let round = 0; round < OPEN_ROUNDS; round++) {
    for (const kind of round % 2 ? ["bare", "corvane"] : ["corvane", "bare"]) open[kind].push(await page.evaluate(([k, n]) => window.timeOpen(k, n), [kind, note]));
  }
  const type = { corvane: [], bare: [] };
  const scroll = { corvane: [], bare: [] };
  for (let round = 0; round < KEY_ROUNDS; round++) {
    for (const kind of round % 2 ? ["bare", "corvane"] : ["corvane", "bare"]) {
      await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
      for (let key = 0; key < KEYS_PER_ROUND; key++) {
        await page.evaluate(() => window.armKey());
        await page.keyboard.press("x");
        type[kind].push(await page.evaluate(() => window.lastKeyMs()));
      }
      for (let step = 0; step < SCROLL_STEPS; step++) scroll[kind].push(await page.evaluate(() => window.timeScroll()));
    }
  }
  await page.evaluate(() => window.unmount());
  for (const [name, samples, target] of [
    ["open", open, TARGETS.open],
    ["type", type, TARGETS.type],
    ["scroll", scroll, TARGETS.scroll],
  ]) {
    const corvane = median(samples.corvane);
    const bare = median(samples.bare);
    console.log(`${name} ${label}: corvane ${corvane.toFixed(2)} ms, bare CodeMirror ${bare.toFixed(2)} ms`);
    figures.push(`editor-${name}-${label}: ${(corvane / bare).toFixed(2)}x (target <= ${target.toFixed(2)}x)`);
  }
}
const html = { corvane: [], bare: [] };
for (let round = 0; round < HTML_ROUNDS; round++) {
  for (const kind of round % 2 ? ["bare", "corvane"] : ["corvane", "bare"]) html[kind].push(await page.evaluate((k) => window.timeHtml(k), kind));
}
const htmlCorvane = median(html.corvane);
const htmlParse = median(html.bare);
console.log(`html-to-markdown 1mb: corvane ${htmlCorvane.toFixed(2)} ms, DOMParser alone ${htmlParse.toFixed(2)} ms`);
figures.push(`html-to-markdown-1mb: ${(htmlCorvane / htmlParse).toFixed(2)}x (target <= ${TARGETS.html.toFixed(2)}x)`);
for (const line of figures) console.log(line);
await close();
