// Renders the corpus with renderMarkdown and with plain markdown-it 14, in the
// same process and interleaved rounds, and prints the ratio of the medians.
import MarkdownIt from "markdown-it";
import { renderMarkdown } from "../../web/markdown/src/render/index.ts";
import { generateCorpus } from "../parse/corpus.ts";

const TARGET = 2.0;
const LINEARITY_TARGET = 1.5;
/** The larger run of each hostile generator must take at least this long to be measured. */
const LINEARITY_MIN_MS = 50;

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

const collectGarbage = globalThis.gc ?? (() => {});
/**
 * Runs per generator. Each run times Corvane and markdown-it alternately at n
 * and at 2n and gives one ratio per renderer; the figure is the median of
 * Corvane's ratios, so a burst of load on a shared machine moves one run, not
 * the result. The heap is collected once per generator, not before every
 * timing: a forced full collection costs the next render a fixed 20 to 90 ms
 * (code and feedback warmed again), which swamped the cheap generators and
 * read as a ratio near 0.5 whatever the renderer did.
 */
const LINEARITY_RUNS = option("linearity-runs", 9);
/** Runs used to find n before the measured runs. */
const SIZING_RUNS = 3;

function timeOne(render, text) {
  const start = process.hrtime.bigint();
  render(text);
  return Number(process.hrtime.bigint() - start) / 1e6;
}

const renderOurs = (text) => renderMarkdown(text);
const renderTheirs = (text) => reference.render(text);

/** Interleaved runs at n and 2n: the per-run ratios and times of both renderers. */
function linearityRuns(one, two, runs) {
  const ours = { ratios: [], one: [], two: [] };
  const theirs = { ratios: [], one: [], two: [] };
  for (let run = 0; run < runs; run++) {
    const oursOne = timeOne(renderOurs, one);
    const theirsOne = timeOne(renderTheirs, one);
    const oursTwo = timeOne(renderOurs, two);
    const theirsTwo = timeOne(renderTheirs, two);
    ours.one.push(oursOne);
    ours.two.push(oursTwo);
    ours.ratios.push(oursTwo / (2 * oursOne));
    theirs.one.push(theirsOne);
    theirs.two.push(theirsTwo);
    theirs.ratios.push(theirsTwo / (2 * theirsOne));
  }
  return { ours, theirs };
}

let worst = 0;
for (const [name, make] of Object.entries(HOSTILE)) {
  // n doubles until Corvane's median at 2n takes over the minimum, so the
  // measured runs are long enough for their ratio to mean something.
  let n = 500;
  for (;;) {
    const sizing = linearityRuns(make(n), make(2 * n), SIZING_RUNS);
    const slowest = median(sizing.ours.two);
    if (slowest >= LINEARITY_MIN_MS) break;
    // Small sizes are cheap to skip: jump straight towards the minimum.
    n *= slowest * 8 < LINEARITY_MIN_MS ? 4 : 2;
  }
  collectGarbage();
  const { ours, theirs } = linearityRuns(make(n), make(2 * n), LINEARITY_RUNS);
  const pairRatio = median(ours.ratios);
  worst = Math.max(worst, pairRatio);
  console.log(
    `# ${name}: n ${n}, median of ${LINEARITY_RUNS} interleaved runs: ${median(ours.one).toFixed(1)} ms at n, ` +
      `${median(ours.two).toFixed(1)} ms at 2n, ${pairRatio.toFixed(2)}x (markdown-it ${median(theirs.ratios).toFixed(2)}x)`,
  );
}
console.log(
  `render-adversarial-linearity: ${worst.toFixed(2)}x (target <= ${LINEARITY_TARGET.toFixed(2)}x; median of ${LINEARITY_RUNS} interleaved runs per generator)`,
);
