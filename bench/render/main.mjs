// Renders the corpus with renderMarkdown and with plain markdown-it 14, in the
// same process and interleaved rounds, and prints the ratio of the medians.
import MarkdownIt from "markdown-it";
import { renderMarkdown } from "../../web/markdown/src/render/index.ts";
import { generateCorpus } from "../parse/corpus.ts";

const TARGET = 2.0;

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
