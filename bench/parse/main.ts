// Times parseNote over a generated corpus against markdown-it's tokenizer over the
// same texts, then checks that hostile inputs stay linear.
import { readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, relative } from "node:path";
import { performance } from "node:perf_hooks";
import { parseNote, updateFrontmatter } from "../../web/markdown/src/grammar/index";
import { generateCorpus, type CorpusNote } from "./corpus";

interface Tokenizer {
  parse(text: string, env: object): unknown[];
}

const PARSE_TARGET = 1.0;
const LINEARITY_TARGET = 1.5;
const ROUNDS = 7;
const LINEARITY_RUNS = 7;
const MEGABYTE = 1 << 20;

function option(name: string, fallback: number): number {
  const index = process.argv.indexOf(`--${name}`);
  const value = index >= 0 ? Number(process.argv[index + 1]) : Number.NaN;
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

function textOption(name: string): string | null {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 && index + 1 < process.argv.length ? process.argv[index + 1] : null;
}

/** The Markdown notes of a folder (hidden folders skipped), as a corpus. */
function readFolder(root: string): CorpusNote[] {
  const notes: CorpusNote[] = [];
  const visit = (folder: string): void => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      if (entry.name.startsWith(".")) continue;
      const path = join(folder, entry.name);
      if (entry.isDirectory()) visit(path);
      else if (entry.isFile() && /\.(md|markdown)$/i.test(entry.name)) notes.push({ path: relative(root, path), text: readFileSync(path, "utf8") });
    }
  };
  visit(root);
  return notes;
}

function loadMarkdownIt(): Tokenizer {
  const webRoot = process.env.CORVANE_WEB_ROOT;
  if (!webRoot) throw new Error("CORVANE_WEB_ROOT is not set; run through bench/run parse");
  const require = createRequire(`${webRoot}/markdown/package.json`);
  const MarkdownIt = require("markdown-it") as new (preset?: string) => Tokenizer;
  return new MarkdownIt("default");
}

function timeOnce(work: () => void): number {
  const start = performance.now();
  work();
  return performance.now() - start;
}

/** Median of alternating rounds, so both sides see the same machine state. */
function compare(program: () => void, reference: () => void): { program: number; reference: number } {
  const programTimes: number[] = [];
  const referenceTimes: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    programTimes.push(timeOnce(program));
    referenceTimes.push(timeOnce(reference));
  }
  const median = (values: number[]): number => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  return { program: median(programTimes), reference: median(referenceTimes) };
}

function fill(unit: string, size: number): string {
  return unit.repeat(Math.ceil(size / unit.length)).slice(0, size);
}

const ADVERSARIAL: Array<[string, string]> = [
  ["backticks", "`a"],
  ["backtick-lines", "``` x\n`` y\n"],
  ["dollars", "$a "],
  ["brackets", "["],
  ["wikilink-openers", "[[a"],
  ["link-openers", "[a]("],
  ["nested-destinations", "[a](("],
  ["unclosed-titles", '[a](b "'],
  ["comments", "%% x\n"],
  ["tags", " #a"],
];

/**
 * Hostile frontmatter, at sizes that stay under the frontmatter size limit
 * (larger frontmatter is refused at once and would measure nothing): each
 * builds a note from n, measured at n and 2n.
 */
const FRONTMATTER_UNITS = 30_000;
const ADVERSARIAL_FRONTMATTER: Array<[string, (n: number) => string]> = [
  ["frontmatter-unquoted-wikilinks", (n) => `---\nlinks: ${"[[a]] ".repeat(n)}\n---\nbody\n`],
  ["frontmatter-keys-before-a-long-body", (n) => `---\n${"k: v\n".repeat(n)}---\n${fill("word [x](y) ", 12 * n)}`],
  ["frontmatter-wikilink-keys", (n) => `---\n${Array.from({ length: n }, (_, index) => `k${index}: "[[n]]"`).join("\n")}\n---\nbody\n`],
  ["frontmatter-tag-list", (n) => `---\ntags:\n${"  - t\n".repeat(n)}---\nbody\n`],
  ["frontmatter-flow-list", (n) => `---\ntags: [${"t, ".repeat(n)}t]\n---\nbody\n`],
];

/** Editing large but valid frontmatter: one key changed in each. */
const ADVERSARIAL_UPDATES: Array<[string, (n: number) => string, Record<string, unknown>]> = [
  ["update-many-keys", (n) => `---\n${Array.from({ length: n }, (_, index) => `k${index}: v`).join("\n")}\n---\nbody\n`, { added: 1 }],
  ["update-long-tag-list", (n) => `---\ntags:\n${"  - t\n".repeat(n)}---\nbody\n`, { tags: ["x"] }],
  ["update-patch-of-every-key", (n) => `---\n${Array.from({ length: n }, (_, index) => `k${index}: v`).join("\n")}\n---\nbody\n`, { "*": "every" }],
];

const collectGarbage = (globalThis as { gc?: () => void }).gc ?? ((): void => {});

/** Fastest of interleaved runs of the two inputs, each after a collection, so load and GC noise cancel. */
function fastestPair(one: string, two: string, work: (text: string) => void = (text) => parseNote(text)): [number, number] {
  let fastestOne = Number.POSITIVE_INFINITY;
  let fastestTwo = Number.POSITIVE_INFINITY;
  for (let run = 0; run < LINEARITY_RUNS; run++) {
    collectGarbage();
    fastestOne = Math.min(fastestOne, timeOnce(() => work(one)));
    collectGarbage();
    fastestTwo = Math.min(fastestTwo, timeOnce(() => work(two)));
  }
  return [fastestOne, fastestTwo];
}

/** A patch that sets every even key of the note and removes every odd one, for "*" patches. */
function patchFor(text: string, patch: Record<string, unknown>): Record<string, unknown> {
  if (!("*" in patch)) return patch;
  const keys = text.match(/^k\d+(?=:)/gm) ?? [];
  return Object.fromEntries(keys.map((key, index) => [key, index % 2 === 0 ? patch["*"] : undefined]));
}

function main(): void {
  const notes = option("notes", 3000);
  const seed = option("seed", 42);
  const folder = textOption("folder");
  const corpus: CorpusNote[] = folder ? readFolder(folder) : generateCorpus({ notes, seed });
  const bytes = corpus.reduce((total, note) => total + note.text.length, 0);
  const markdownIt = loadMarkdownIt();
  const runParse = (): void => {
    for (const note of corpus) parseNote(note.text, { path: note.path });
  };
  const runReference = (): void => {
    for (const note of corpus) markdownIt.parse(note.text, {});
  };
  // Warm both up so the timed rounds measure optimised code.
  for (let round = 0; round < 3; round++) {
    runParse();
    runReference();
  }
  const times = compare(runParse, runReference);
  console.log(`corpus: ${corpus.length} notes, ${(bytes / MEGABYTE).toFixed(1)} MB (${folder ? folder : `seed ${seed}`})`);
  console.log(`parseNote: ${times.program.toFixed(1)} ms; markdown-it parse: ${times.reference.toFixed(1)} ms`);

  let worst = 0;
  for (const [name, unit] of ADVERSARIAL) {
    const one = fill(unit, MEGABYTE);
    const two = fill(unit, 2 * MEGABYTE);
    parseNote(one);
    const [timeOne, timeTwo] = fastestPair(one, two);
    const ratio = timeTwo / timeOne / 2;
    console.log(`  ${name}: 1 MB ${timeOne.toFixed(1)} ms, 2 MB ${timeTwo.toFixed(1)} ms, ratio ${ratio.toFixed(2)}`);
    worst = Math.max(worst, ratio);
  }
  const measure = (name: string, one: string, two: string, work?: (text: string) => void): void => {
    if (work) work(one);
    else parseNote(one);
    const [timeOne, timeTwo] = fastestPair(one, two, work);
    const ratio = timeTwo / timeOne / 2;
    console.log(`  ${name}: ${(one.length / 1024).toFixed(0)} KB ${timeOne.toFixed(1)} ms, ${(two.length / 1024).toFixed(0)} KB ${timeTwo.toFixed(1)} ms, ratio ${ratio.toFixed(2)}`);
    worst = Math.max(worst, ratio);
  };
  for (const [name, make] of ADVERSARIAL_FRONTMATTER) measure(name, make(FRONTMATTER_UNITS), make(2 * FRONTMATTER_UNITS));
  for (const [name, make, patch] of ADVERSARIAL_UPDATES) {
    const one = make(FRONTMATTER_UNITS);
    const two = make(2 * FRONTMATTER_UNITS);
    const patches = new Map([
      [one, patchFor(one, patch)],
      [two, patchFor(two, patch)],
    ]);
    measure(name, one, two, (text) => updateFrontmatter(text, patches.get(text)!));
  }
  console.log(`parse: ${(times.program / times.reference).toFixed(2)}x (target <= ${PARSE_TARGET.toFixed(2)}x)`);
  console.log(`parse-adversarial-linearity: ${worst.toFixed(2)}x (target <= ${LINEARITY_TARGET.toFixed(2)}x)`);
}

main();
