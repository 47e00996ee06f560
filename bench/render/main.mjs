// Renders the corpus with renderMarkdown and with plain markdown-it 14, in the
// same process and interleaved rounds, and prints the ratio of the medians.
import MarkdownIt from "markdown-it";
import { renderMarkdown } from "../../web/markdown/src/render/index.ts";
import { generateCorpus } from "../parse/corpus.ts";

const TARGET = 2.0;
const LINEARITY_TARGET = 1.5;
/** The larger run of each hostile generator must take at least this long to be measured. */
const LINEARITY_MIN_MS = 50;
/** A generator whose run already takes this long is measured at that size. */
const LINEARITY_MAX_MS = 4000;

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? Number(process.argv[index + 1]) : fallback;
}

const notes = option("notes", 3000);
const seed = option("seed", 42);
const rounds = option("rounds", 7);
// The same notes as the parse benchmark measures.
const texts = generateCorpus({ notes, seed }).map((note) => note.text);
const reference = new MarkdownIt();
const bytes = texts.reduce((sum, text) => sum + text.length, 0);

function time(render) {
  const start = process.hrtime.bigint();
  let size = 0;
  for (const text of texts) size += render(text).length;
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (size === 0) throw new Error("nothing rendered");
  return ms;
}

// Warm both up first so that compilation does not count against either.
time((text) => renderMarkdown(text));
time((text) => reference.render(text));

const ours = [];
const theirs = [];
for (let round = 0; round < rounds; round++) {
  ours.push(time((text) => renderMarkdown(text)));
  theirs.push(time((text) => reference.render(text)));
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ratio = median(ours) / median(theirs);
console.log(`corpus: ${notes} notes, ${(bytes / 1e6).toFixed(1)} MB, seed ${seed}, ${rounds} rounds`);
console.log(`renderMarkdown: ${median(ours).toFixed(1)} ms; markdown-it: ${median(theirs).toFixed(1)} ms`);
console.log(`render: ${ratio.toFixed(2)}x (target <= ${TARGET.toFixed(2)}x)`);

// Hostile notes: for each generator, the time at 2n over twice the time at n,
// with n doubled until the larger run takes over 50 ms. Linear work gives 1.
const HOSTILE = {
  "highlight openers on one line": (n) => "==a ".repeat(n),
  "highlight openers on lines": (n) => "==a\n".repeat(n),
  "highlight openers after text": (n) => "x ==a\n".repeat(n),
  "details lines": (n) => "<details>\n".repeat(n),
  "embed container lines": (n) => ":::embed\n".repeat(n),
  "inline math openers": (n) => "$a ".repeat(n),
  "inline math before digits": (n) => "$1 ".repeat(n),
};

function timeOne(text) {
  const start = process.hrtime.bigint();
  renderMarkdown(text);
  return Number(process.hrtime.bigint() - start) / 1e6;
}

let worst = 0;
for (const [name, make] of Object.entries(HOSTILE)) {
  let n = 500;
  let small = timeOne(make(n));
  let large = timeOne(make(2 * n));
  while (large < LINEARITY_MIN_MS && large < LINEARITY_MAX_MS) {
    n *= 2;
    small = large;
    large = timeOne(make(2 * n));
  }
  // The median of three pairs at the chosen size.
  const ratios = [large / (2 * small)];
  for (let pair = 0; pair < 2; pair++) ratios.push(timeOne(make(2 * n)) / (2 * timeOne(make(n))));
  const pairRatio = median(ratios);
  worst = Math.max(worst, pairRatio);
  console.log(`# ${name}: n ${n}, ${large.toFixed(0)} ms at 2n, ${pairRatio.toFixed(2)}x`);
}
console.log(`render-adversarial-linearity: ${worst.toFixed(2)}x (target <= ${LINEARITY_TARGET.toFixed(2)}x)`);
