// Hostile and very large notes. The hostile generators of the render benchmark
// run at twice the sizes it measures (a quadratic path there takes minutes,
// not the time-out); a 20 MB note and a note of 100,000 links render in a
// process whose heap is capped, so running out of memory fails the test.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { renderMarkdown } from "../src/index";

/** The benchmark's larger size for each generator (2n), doubled; and what the HTML starts with. */
const HOSTILE: Array<[string, (n: number) => string, number, RegExp]> = [
  ["highlight openers on one line", (n) => "==a ".repeat(n), 2_048_000, /^<p>(==a ){100}/],
  ["highlight openers on lines", (n) => "==a\n".repeat(n), 64_000, /^<p>==a<br>\n==a<br>/],
  ["highlight openers after text", (n) => "x ==a\n".repeat(n), 64_000, /^<p>x ==a<br>\nx ==a<br>/],
  ["details lines", (n) => "<details>\n".repeat(n), 32_000, /^<p>&lt;details&gt;<br>/],
  ["embed container lines", (n) => ":::embed\n".repeat(n), 64_000, /^<div class="cr-web-embed/],
  ["inline math openers", (n) => "$a ".repeat(n), 4_096_000, /^<p>(\$a ){100}/],
  ["inline math before digits", (n) => "$1 ".repeat(n), 4_096_000, /^<p>(\$1 ){100}/],
  // Not a benchmark generator: each callout once copied the whole token stream.
  ["callouts", (n) => "> [!note] Title\n> body\n\n".repeat(n), 120_000, /^<div class="cr-callout cr-callout-note"/],
];
const HOSTILE_TIME_LIMIT_MS = 60_000;
/** Enough for the 20 MB note's tokens and HTML; a renderer that held several copies of either would not fit. */
const HEAP_LIMIT_MB = 1024;
const LARGE_NOTE_TIME_LIMIT_MS = 180_000;

describe("hostile notes at twice the measured sizes", () => {
  it.each(HOSTILE)("%s", (_name, make, size, start) => {
    const text = make(size);
    const html = renderMarkdown(text);
    expect(html).toMatch(start);
    expect(html.length).toBeGreaterThan(text.length / 2);
  }, HOSTILE_TIME_LIMIT_MS);
});

describe("very large notes", () => {
  let folder = "";
  let script = "";
  beforeAll(() => {
    folder = mkdtempSync(join(tmpdir(), "large-note-"));
    script = join(folder, "renderLargeNote.mjs");
    // The benchmark's bundler turns the TypeScript sources into one module that Node runs as it is.
    execFileSync("node", [join(__dirname, "../../../bench/render/build.mjs"), script, "../../web/markdown/test/support/renderLargeNote.ts"]);
  }, LARGE_NOTE_TIME_LIMIT_MS);
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  const render = (kind: string) =>
    JSON.parse(execFileSync("node", [`--max-old-space-size=${HEAP_LIMIT_MB}`, script, kind], { encoding: "utf8", timeout: LARGE_NOTE_TIME_LIMIT_MS })) as {
      noteLength: number;
      htmlLength: number;
      internalLinks: number;
    };

  it("renders a 20 MB note within the capped heap", () => {
    const result = render("prose");
    expect(result.noteLength).toBeGreaterThanOrEqual(20 * (1 << 20));
    expect(result.htmlLength).toBeGreaterThan(result.noteLength);
    expect(result.internalLinks).toBeGreaterThan(10_000);
  }, LARGE_NOTE_TIME_LIMIT_MS);

  it("renders a note of 100,000 links, every one drawn", () => {
    expect(render("links").internalLinks).toBe(100_000);
  }, LARGE_NOTE_TIME_LIMIT_MS);
});
